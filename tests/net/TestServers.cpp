/*
 * Loopback test servers and fixture helpers for the network tests. ScriptedServer listens on a
 * kernel-chosen loopback port and accepts on its own thread. It runs the handler per connection on
 * a worker thread, through a Connection that reads requests (recording them on the server) and
 * sends bytes. One shared stopping flag ends every wait, accept loop and stall, and Stop shuts
 * sockets down before joining workers and closing. TlsServer serves one connection at a time with
 * a certificate from MakeSelfSignedCertificate, keeping the last request and SNI name. Temporary
 * files, gzip or raw deflate data and scoped environment variables round out the fixtures.
 */
#include "TestServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "../WaitUntil.h"

namespace nettest {

namespace {

int ListenOnLoopback(int backlog, int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
  if (listen(fd, backlog) != 0) throw std::runtime_error("listen");
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// Waits up to `ms` for the fd to become readable; false on time-out or stop.
bool WaitReadable(int fd, const std::atomic<bool>& stopping, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping) {
    pollfd p{fd, POLLIN, 0};
    // Polls in 20 ms slices, so a set stopping flag is noticed within about 20 ms even inside a
    // long wait.
    if (poll(&p, 1, 20) > 0) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
  }
  return false;
}

// Searches lower-cased text for the header after a newline, so it is never matched on the request
// line. 16 is the length of "\ncontent-length:", and atol skips the spaces after it.
// "Content-Length: 7" gives 7, and a missing header gives 0.
size_t ContentLengthOf(const std::string& head) {
  std::string lower = head;
  for (auto& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  size_t p = lower.find("\ncontent-length:");
  if (p == std::string::npos) return 0;
  return static_cast<size_t>(atol(lower.c_str() + p + 16));
}

}  // namespace

// Reads one byte at a time so nothing past the blank line is consumed, leaving the body for
// ReadExactly. Stops at "\r\n\r\n", at 65536 bytes, on close, on time-out or on stop.
std::string Connection::ReadHead() {
  std::string head;
  char c;
  while (head.size() < 65536 && WaitReadable(fd_, stopping_, static_cast<int>(testsupport::kWaitLimit.count()))) {
    if (recv(fd_, &c, 1, 0) != 1) break;
    head.push_back(c);
    if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
  }
  return head;
}

// Returns fewer than n bytes if the peer closes, the wait times out or the server stops; n = 0
// returns empty at once.
std::string Connection::ReadExactly(size_t n) {
  std::string out;
  char buf[4096];
  while (out.size() < n && WaitReadable(fd_, stopping_, static_cast<int>(testsupport::kWaitLimit.count()))) {
    ssize_t k = recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
    if (k <= 0) break;
    out.append(buf, static_cast<size_t>(k));
  }
  return out;
}

std::string Connection::ReadRequest() {
  std::string head = ReadHead();
  std::string request = head + ReadExactly(ContentLengthOf(head));
  // Records the request even when it is partial or empty, so tests can count connections that sent
  // little.
  server_->Record(request);
  return request;
}

// Loops over partial sends. MSG_NOSIGNAL turns a write to a closed peer into an error instead of
// SIGPIPE, and any error just ends the send.
void Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Ends early once the server starts stopping, so a stalling handler does not delay destruction.
void Connection::Stall(int ms) {
  testsupport::WaitUntil([this] { return stopping_.load(); }, std::chrono::milliseconds(ms));
}

ScriptedServer::ScriptedServer(Handler handler, int backlog) : handler_(std::move(handler)) {
  // A negative backlog leaves the port listening with backlog 0 but starts no accept thread, so no
  // connection is ever accepted.
  accepting_ = backlog >= 0;
  listenFd_ = ListenOnLoopback(backlog < 0 ? 0 : backlog, &port_);
  if (accepting_) acceptThread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() { Stop(); }

void ScriptedServer::Record(std::string request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(std::move(request));
}

std::vector<std::string> ScriptedServer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Every accepted socket is counted and kept in fds_ for Stop. After the handler returns, SHUT_WR
// tells the client the response is over, while the descriptor stays open until Stop closes it.
void ScriptedServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    fds_.push_back(fd);
    workers_.emplace_back([this, fd] {
      Connection c(fd, stopping_, this);
      handler_(c);
      shutdown(fd, SHUT_WR);
    });
  }
}

void ScriptedServer::Stop() {
  // exchange makes Stop run once, so the destructor after an explicit Stop does nothing.
  if (stopping_.exchange(true)) return;
  // The accept thread is joined first, so no new worker or descriptor is added while the rest is
  // torn down.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // shutdown wakes workers blocked in recv. Closing waits until after the joins, so no worker
    // holds a descriptor number already freed.
    for (int fd : fds_) shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  // Workers are joined outside the mutex because handlers call Record, which takes it.
  for (auto& t : workers) t.join();
  for (int fd : fds_) close(fd);
  close(listenFd_);
}

// Makes a P-256 key and a self-signed certificate, valid from an hour ago for one day, with
// dnsName as CN and DNS subject alternative name. Marked as a CA, it can be trusted directly as
// its own root. Returns certificate and key as PEM.
Certificate MakeSelfSignedCertificate(const std::string& dnsName) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  // The version field counts from zero, so 2 means version 3, which extensions require.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(dnsName.c_str()), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  // Issuer and subject are both this certificate, as a self-signed extension context needs.
  X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
  const std::string san = "DNS:" + dnsName;
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, san.c_str()},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(x, key, EVP_sha256());

  Certificate out;
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, x);
  char* data = nullptr;
  // The pointer refers to the BIO's own memory, so it is copied before BIO_free.
  long n = BIO_get_mem_data(b, &data);
  out.certPem.assign(data, static_cast<size_t>(n));
  BIO_free(b);
  b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  n = BIO_get_mem_data(b, &data);
  out.keyPem.assign(data, static_cast<size_t>(n));
  BIO_free(b);
  X509_free(x);
  EVP_PKEY_free(key);
  return out;
}

// Loads the PEM certificate and key into a server context, then listens with backlog 16 and starts
// the serving thread.
TlsServer::TlsServer(const Certificate& cert, std::string response) : response_(std::move(response)) {
  ctx_ = SSL_CTX_new(TLS_server_method());
  BIO* b = BIO_new_mem_buf(cert.certPem.data(), static_cast<int>(cert.certPem.size()));
  X509* x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  b = BIO_new_mem_buf(cert.keyPem.data(), static_cast<int>(cert.keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  SSL_CTX_use_certificate(ctx_, x);
  SSL_CTX_use_PrivateKey(ctx_, key);
  X509_free(x);
  EVP_PKEY_free(key);
  listenFd_ = ListenOnLoopback(16, &port_);
  thread_ = std::thread([this] { Loop(); });
}

TlsServer::~TlsServer() {
  // Loop sees the flag within one 20 ms poll when idle. The join comes before the context and
  // socket the loop uses are freed.
  stopping_ = true;
  thread_.join();
  close(listenFd_);
  SSL_CTX_free(ctx_);
}

std::string TlsServer::LastRequest() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastRequest_;
}

std::string TlsServer::LastServerName() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastServerName_;
}

// Serves connections one after another. A 5 s receive time-out stops a silent client from blocking
// the loop for good. After a handshake it reads the head, then the body per Content-Length,
// records request and SNI, writes the fixed response and closes; a failed handshake just closes.
void TlsServer::Loop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      // Read after the handshake; null when the client sent no name, stored below as empty.
      const char* sni = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      size_t headEnd = request.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        // The first reads may already hold part of the body, so the target counts head plus body:
        // a 100-byte head with Content-Length 3 waits for 103 bytes.
        size_t want = headEnd + 4 + ContentLengthOf(request.substr(0, headEnd + 4));
        while (request.size() < want) {
          int n = SSL_read(ssl, buf, sizeof buf);
          if (n <= 0) break;
          request.append(buf, static_cast<size_t>(n));
        }
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lastRequest_ = request;
        lastServerName_ = sni ? sni : "";
      }
      SSL_write(ssl, response_.data(), static_cast<int>(response_.size()));
      ++served_;
      SSL_shutdown(ssl);
    }
    // Clears errors left by a failed handshake or read so they do not show up on the next
    // connection.
    ERR_clear_error();
    SSL_free(ssl);
    close(fd);
  }
}

// mkdtemp makes one unique folder on first call, shared by all later calls; a file of the same
// name is overwritten. Throws if the folder could not be made.
std::string WriteTempFile(const std::string& name, const std::string& text) {
  // One folder per test program, removed when the program ends.
  struct Folder {
    std::string path;
    Folder() {
      char tmpl[] = "/tmp/brantle-net-XXXXXX";
      if (const char* d = mkdtemp(tmpl)) path = d;
    }
    ~Folder() {
      std::error_code ec;
      if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  if (folder.path.empty()) throw std::runtime_error("no temporary folder");
  const std::string path = folder.path + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

namespace {
// Compresses in one Z_FINISH call into a buffer sized by deflateBound plus a margin, which holds
// the whole output. windowBits 15 + 16 adds a gzip wrapper, and -15 gives raw deflate with no
// header.
std::string Deflate(std::string_view text, int windowBits) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, static_cast<uLong>(text.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}
}  // namespace

std::string Gzip(std::string_view text) { return Deflate(text, 15 + 16); }
std::string RawDeflate(std::string_view text) { return Deflate(text, -15); }

// Saves the previous value, or the fact that there was none, before overwriting. The destructor
// restores that value or unsets the name, so overlapping scopes on one name must end in reverse
// order.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = getenv(name)) {
    had_ = true;
    old_ = old;
  }
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace nettest
