#include "refdata/StationCacheSync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "common/GbkText.h"
#include "common/Json.h"
#include "server/ServerLink.h"
#include "server/ServerLinkSupport.h"

StationSyncLink StationSyncLink::Of(CServerLink& link) {
  ServerSession session = link.Session();
  StationSyncLink out;
  out.account = session.account;
  out.loginNumber = session.loginNumber;
  out.post = [&link](const std::string& request, std::string& reply) {
    return link.Post(request, &reply, CServerLink::kReplyCapacity);
  };
  out.query = [&link](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
    return link.SqlQuery(sql, types, &reply, 65536);
  };
  return out;
}

namespace stationcache {

namespace {

// Merges the replies of a sync on a thread of its own, one after another,
// while the caller asks for the next page: the merge of a reply never
// changes the next request (that depends only on the reply's id and stamp),
// so the two may overlap.  The thread starts with the first reply handed
// over and ends with the object.
class ReplyMerger {
 public:
  explicit ReplyMerger(const std::function<int(std::string_view)>& apply) : apply_(apply) {}
  ReplyMerger(const ReplyMerger&) = delete;
  ReplyMerger& operator=(const ReplyMerger&) = delete;
  ~ReplyMerger() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Waits for the reply handed over before, then merges `reply` on the
  // thread; `reply` gets the buffer of the one before (its room reused).
  // The changes of the replies merged since the last call.
  int Hand(std::string& reply) {
    const int changes = Wait();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_.swap(reply);
      pending_ = true;
    }
    if (thread_.joinable()) {
      wake_.notify_all();
      return changes;
    }
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread to be had: this reply is merged here and now.
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        reply.swap(held_);
        pending_ = false;
      }
      return changes + apply_(reply);
    }
    return changes;
  }

  // Waits until nothing is being merged; the changes of the replies merged
  // since the last call.  An exception of the merge is thrown here.
  int Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !pending_; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return std::exchange(changes_, 0);
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return pending_ || stop_; });
      if (!pending_) return;
      lock.unlock();
      int changes = 0;
      std::exception_ptr error;
      try {
        changes = apply_(held_);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      changes_ += changes;
      if (error) error_ = error;
      pending_ = false;
      done_.notify_all();
    }
  }

  const std::function<int(std::string_view)>& apply_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::string held_;      // the reply being merged while pending_
  bool pending_ = false;
  bool stop_ = false;
  int changes_ = 0;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace

int RunSync(const StationSyncLink& link, const SyncRequest& request, int32_t& highestId,
            std::string& stamp, const std::function<int(std::string_view reply)>& apply) {
  if (!link.post) return 0;
  int changes = 0;
  std::string reply;
  // A reply that leads to another request is merged while that request is
  // on its way; the last one here, after the merges before it.
  ReplyMerger merger(apply);
  for (int round = 0; round < kMaxSyncRounds; ++round) {
    std::string json = serverlink::Envelope(request.name, link.account, link.loginNumber)
                           .UInt(request.idKey, static_cast<uint32_t>(highestId))
                           .Str("dDate", stamp)
                           .Finish();
    if (json.size() >= kSyncRequestLimit) break;
    reply.clear();
    if (link.post(json, reply) <= 0) break;
    if (JsonGetInt("ReturnValue", reply, 0) <= 0) break;
    const int32_t oldId = highestId;
    const std::string oldStamp = stamp;
    int32_t id = JsonGetInt(request.idReplyKey, reply, 0);
    if (id > highestId) highestId = id;
    std::string last = JsonGetString("dLast", reply, 30);
    if (last > stamp) stamp = last;
    const bool end = JsonGetBool("bEnd", reply, 1) != 0;
    const bool progress = highestId != oldId || stamp != oldStamp;
    if (end || !progress || round + 1 == kMaxSyncRounds) {
      changes += merger.Wait();
      changes += apply(reply);
      break;
    }
    changes += merger.Hand(reply);
  }
  changes += merger.Wait();
  return changes;
}

void RunSideBySide(const std::function<void()>& first, const std::function<void()>& second) {
  std::exception_ptr firstError;
  std::jthread thread;
  try {
    thread = std::jthread([&first, &firstError] {
      try {
        first();
      } catch (...) {
        firstError = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    first();
  }
  second();  // on an exception the thread is waited for (jthread) as it leaves
  if (thread.joinable()) thread.join();
  if (firstError) std::rethrow_exception(firstError);
}

void SetFieldFrom(char* field, size_t width, JsonRowIndex& row, std::string_view key, size_t n) {
  if (const std::optional<std::string_view> body = row.GetStringBody(key)) {
    // What the decoding reads as itself: no escape, no byte from 128 on,
    // no NUL (a code or a name is a few dozen bytes: byte by byte).
    const auto plainByte = [](char ch) {
      const unsigned char c = static_cast<unsigned char>(ch);
      return c != 0 && c != '\\' && c < 0x80;
    };
    if (std::all_of(body->begin(), body->end(), plainByte)) {
      SetField(field, width, body->substr(0, std::min(body->size(), n)));
      return;
    }
  }
  SetField(field, width, row.GetString(key, n));
}

void SetField(char* field, size_t width, std::string_view text) {
  size_t n = std::min(text.size(), width - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), field);
  std::fill(field + n, field + width, '\0');
}

void PutInt(std::string& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

int32_t GetInt(std::string_view in, size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

void PutPadded(std::string& out, std::string_view text, size_t width) {
  std::string field(width, '\0');
  std::memcpy(field.data(), text.data(), GbkCopyLength(text, width - 1));
  out += field;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  // In one read of the size the file has (more when it grew meanwhile),
  // not byte by byte through a stream.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const size_t expected =
      ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  bytes.resize(expected + 1);  // one byte more tells the end from a file that grew
  size_t done = 0;
  bool ok = true;
  for (;;) {
    if (done == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(ok ? done : 0);
  return ok;
}

bool ReadCacheFile(const std::string& path, size_t headerSize, std::string_view magic,
                   std::string& bytes) {
  if (path.empty() || !ReadWholeFile(path, bytes)) return false;
  return bytes.size() >= headerSize && FieldText(bytes.data(), 16) == magic;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return serverlink::ReplaceFileAtomically(path, bytes);
}

}  // namespace stationcache
