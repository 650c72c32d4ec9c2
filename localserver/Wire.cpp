#include "localserver/Wire.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/CodePage.h"

namespace localserver {

uint32_t Crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes the length as uInt: feed long texts in slices.
  const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    uInt n = left > 0x40000000u ? 0x40000000u : static_cast<uInt>(left);
    crc = crc32(crc, p, n);
    p += n;
    left -= n;
  }
  return static_cast<uint32_t>(crc);
}

static const char kB64[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  if (i + 1 == in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

namespace {

// Each character's six bits; kB64Pad for '=', kB64Bad for any other
// character outside the alphabet.
constexpr int8_t kB64Pad = -2;
constexpr int8_t kB64Bad = -1;
struct B64Values {
  int8_t v[256] = {};
  constexpr B64Values() {
    for (int c = 0; c < 256; ++c) v[c] = kB64Bad;
    for (int k = 0; k < 64; ++k) v[static_cast<unsigned char>(kB64[k])] = static_cast<int8_t>(k);
    v[static_cast<unsigned char>('=')] = kB64Pad;
  }
};
constexpr B64Values kB64Values;

}  // namespace

bool Base64Decode(std::string_view text, std::string& out) {
  out.clear();
  const size_t n = text.size();
  if (n % 4 != 0) return false;
  out.resize(n / 4 * 3);
  char* p = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < n; i += 4) {
    const int a = kB64Values.v[s[i]], b = kB64Values.v[s[i + 1]];
    const int c = kB64Values.v[s[i + 2]], d = kB64Values.v[s[i + 3]];
    if ((a | b | c | d) >= 0) {
      const uint32_t w = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
      *p++ = char(w >> 16);
      *p++ = char((w >> 8) & 0xFF);
      *p++ = char(w & 0xFF);
      continue;
    }
    // Padding only in the last group, only at its end, after two
    // characters at least: "xx==" or "xxx=".
    const bool padded = i + 4 == n && a >= 0 && b >= 0 &&
                        ((c == kB64Pad && d == kB64Pad) || (c >= 0 && d == kB64Pad));
    if (!padded) {
      out.clear();
      return false;
    }
    const uint32_t w = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (c >= 0 ? uint32_t(c) << 6 : 0);
    *p++ = char(w >> 16);
    if (c >= 0) *p++ = char((w >> 8) & 0xFF);
  }
  out.resize(static_cast<size_t>(p - out.data()));
  return true;
}

std::string HexEncode(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HexDecode(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 2) return false;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) { out.clear(); return false; }
    out += char(hi * 16 + lo);
  }
  return true;
}

std::string Md5Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  if (n && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    throw std::runtime_error("no random bytes");
  return out;
}

namespace {
bool AllAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

bool Utf8FromGbk(std::string_view gbk, std::string& utf8) {
  // ASCII is the same in both (most SQL texts are ASCII only).
  if (AllAscii(gbk)) {
    utf8.assign(gbk);
    return true;
  }
  utf8.clear();
  std::u16string wide;
  if (!platform::DecodeCodePage(platform::kCodePageGbk, gbk, wide, true)) return false;
  return platform::EncodeCodePage(platform::kCodePageUtf8, wide, utf8, "");
}

bool GbkFromUtf8(std::string_view utf8, std::string& gbk) {
  gbk.clear();
  std::u16string wide;
  if (!platform::DecodeCodePage(platform::kCodePageUtf8, utf8, wide, true)) return false;
  return platform::EncodeCodePage(platform::kCodePageGbk, wide, gbk, "");
}

std::string GbkFromUtf8Lenient(std::string_view utf8) {
  std::u16string wide;
  platform::DecodeCodePage(platform::kCodePageUtf8, utf8, wide, false);
  std::string gbk;
  platform::EncodeCodePage(platform::kCodePageGbk, wide, gbk, "?");
  return gbk;
}

// Length of the UTF-8 sequence starting with lead byte c (1 for stray bytes).
static size_t Utf8SeqLen(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

std::string CutToGbkBytes(std::string_view utf8, size_t maxBytes) {
  // No character takes more bytes in GBK than in UTF-8 (a two-byte GBK
  // character is two to three UTF-8 bytes, one without a GBK code becomes
  // '?'): a text that fits as UTF-8 fits whole.
  if (utf8.size() <= maxBytes) return std::string(utf8);
  size_t used = 0, pos = 0;
  while (pos < utf8.size()) {
    size_t n = Utf8SeqLen(static_cast<unsigned char>(utf8[pos]));
    if (pos + n > utf8.size()) n = utf8.size() - pos;
    // ASCII is one GBK byte, a character of GBK two; one without a GBK code
    // goes out as '?' (one byte).
    size_t cost = 1;
    if (n > 1) cost = GbkFromUtf8Lenient(utf8.substr(pos, n)).size();
    if (used + cost > maxBytes) break;
    used += cost;
    pos += n;
  }
  return std::string(utf8.substr(0, pos));
}

int ZoneHoursEast() {
  // Standard time: take the offset of a January and a July day and keep the
  // smaller one (the larger one is summer time in the northern or southern
  // half of the world).
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  int year = t.tm_year;
  long off[2];
  for (int k = 0; k < 2; ++k) {
    struct tm probe = {};
    probe.tm_year = year;
    probe.tm_mon = k ? 6 : 0;
    probe.tm_mday = 15;
    probe.tm_hour = 12;
    probe.tm_isdst = -1;
    time_t when = mktime(&probe);
    struct tm local;
    localtime_r(&when, &local);
    off[k] = local.tm_gmtoff;
  }
  long standard = off[0] < off[1] ? off[0] : off[1];
  return static_cast<int>(standard / 3600);  // truncated toward zero
}

int64_t ServerTimeStamp(int64_t unixTime) {
  return unixTime - 3600LL * ZoneHoursEast();
}

std::string LocalDateTimeText(int64_t unixTime) {
  time_t when = static_cast<time_t>(unixTime);
  struct tm t;
  localtime_r(&when, &t);
  char buf[64];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
           t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

// ---- JSON writer -----------------------------------------------------------

// The escape \uXXXX of one UTF-16 unit, upper-case hex, at p.
static char* PutUnit(char* p, uint32_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  p[0] = '\\';
  p[1] = 'u';
  p[2] = kHex[(unit >> 12) & 15];
  p[3] = kHex[(unit >> 8) & 15];
  p[4] = kHex[(unit >> 4) & 15];
  p[5] = kHex[unit & 15];
  return p + 6;
}

namespace {

// The bytes that go over as they are: printable ASCII but for the quote,
// the backslash and the slash.
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\' && c != '/';
  }
};
constexpr PlainBytes kPlain;

// The most a byte of text can take once written: an escape of six
// characters (a four-byte sequence is two escapes).
constexpr size_t kMaxWrittenPerByte = 6;

// Writes the body of a JSON string for the UTF-8 bytes [s, s + n) at p,
// which has room for kMaxWrittenPerByte * n characters; returns the end.
char* PutEscaped(char* p, const unsigned char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    // A run of plain ASCII goes over as it is, in one piece.
    size_t run = i;
    while (run < n && kPlain.plain[s[run]]) ++run;
    if (run > i) {
      std::memcpy(p, s + i, run - i);
      p += run - i;
      i = run;
      if (i == n) break;
    }
    const unsigned char c = s[i];
    if (c < 0x80) {  // a quote, backslash, slash, control byte or DEL
      p = PutUnit(p, c);
      ++i;
      continue;
    }
    // Decode one UTF-8 sequence; a malformed one becomes U+FFFD.
    const size_t len = Utf8SeqLen(c);
    uint32_t cp = 0xFFFD;
    bool ok = i + len <= n && len > 1;
    if (ok) {
      cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (size_t k = 1; k < len; ++k) {
        const unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80) { ok = false; break; }
        cp = (cp << 6) | (cc & 0x3F);
      }
    }
    if (!ok) {
      p = PutUnit(p, 0xFFFD);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      p = PutUnit(p, 0xD800 + (cp >> 10));
      p = PutUnit(p, 0xDC00 + (cp & 0x3FF));
    } else {
      p = PutUnit(p, cp);
    }
    i += len;
  }
  return p;
}

// Appends the escaped form of [s, s + n) to out: room for the worst case is
// made, written through, and cut back to what was written.
void AppendEscaped(std::string& out, const unsigned char* s, size_t n) {
  const size_t at = out.size();
  out.resize(at + kMaxWrittenPerByte * n);
  char* const begin = out.data();
  out.resize(static_cast<size_t>(PutEscaped(begin + at, s, n) - begin));
}

}  // namespace

char* JsonOut::PutString(char* p, std::string_view text) {
  *p++ = '"';
  p = PutEscaped(p, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  *p++ = '"';
  return p;
}

void JsonOut::AppendString(std::string& out, std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  if (n <= kMaxPutStringBytes) {
    const size_t at = out.size();
    out.resize(at + StringRoom(n));
    char* const begin = out.data();
    out.resize(static_cast<size_t>(PutString(begin + at, text) - begin));
    return;
  }
  out += '"';
  // A slice ends where no sequence is cut: past the continuation bytes
  // (at most three) that follow its nominal end.  A sequence that is
  // malformed reads the same on either side of such a cut.
  size_t i = 0;
  while (i < n) {
    size_t end = std::min(n, i + kMaxPutStringBytes);
    for (int k = 0; k < 3 && end < n && (s[end] & 0xC0) == 0x80; ++k) ++end;
    AppendEscaped(out, s + i, end - i);
    i = end;
  }
  out += '"';
}

char* JsonOut::PutDouble(char* p, double v) {
  if (!std::isfinite(v)) v = 0;
  // The shortest form of a double takes at most 24 characters.
  return std::to_chars(p, p + kDoubleRoom, v).ptr;
}

void JsonOut::AppendDouble(std::string& out, double v) {
  char buf[kDoubleRoom];
  out.append(buf, PutDouble(buf, v));
}

void JsonOut::Key(std::string_view key) {
  if (!first_) text_ += ',';
  first_ = false;
  text_ += '"';
  text_ += key;
  text_ += "\":";
}

JsonOut& JsonOut::Int(std::string_view key, int64_t v) {
  Key(key);
  text_ += std::to_string(v);
  return *this;
}

JsonOut& JsonOut::Double(std::string_view key, double v) {
  Key(key);
  AppendDouble(text_, v);
  return *this;
}

JsonOut& JsonOut::Bool(std::string_view key, bool v) {
  Key(key);
  text_ += v ? "true" : "false";
  return *this;
}

JsonOut& JsonOut::String(std::string_view key, std::string_view utf8) {
  Key(key);
  AppendString(text_, utf8);
  return *this;
}

JsonOut& JsonOut::Plain(std::string_view key, std::string_view ascii) {
  Key(key);
  text_ += '"';
  text_ += ascii;
  text_ += '"';
  return *this;
}

JsonOut& JsonOut::Raw(std::string_view key, std::string_view json) {
  Key(key);
  text_ += json;
  return *this;
}

}  // namespace localserver
