/*
 * Fills a RequestFields in one of two ways. PlainReader walks the body once with a cursor and
 * takes only a single flat object; its string views point into the body, and it returns false on
 * anything outside that narrow shape. FromJson converts a tree the JSON library has already
 * parsed, copying each string into the `owned` deque so the views have something to point at. Both
 * entry points clear the output first. Both keep arrays only one level deep.
 */
#include "localserver/RequestFields.h"

namespace localserver {

// Values of different kinds are never equal. Null and Object compare equal to any value of the
// same kind, because no payload is kept for them.
bool RequestValue::operator==(const RequestValue& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Bool: return b == o.b;
    case Unsigned: return u == o.u;
    case Integer: return i == o.i;
    case Float: return d == o.d;
    case String: return s == o.s;
    case Array: return items == o.items;
    default: return true;
  }
}

namespace {

class PlainReader {
 public:
  explicit PlainReader(std::string_view t) : t_(t) {}

  // Succeeds only when the whole body, apart from leading and trailing blanks, is one object.
  bool Object(RequestFields& out) {
    Blanks();
    if (!Take('{')) return false;
    Blanks();
    if (!Take('}')) {
      for (;;) {
        Blanks();
        std::string_view key;
        if (!Text(key)) return false;
        // A key sent twice is left to the library.
        if (out.Find(key)) return false;
        Blanks();
        if (!Take(':')) return false;
        Blanks();
        RequestValue v;
        if (!Value(v, true)) return false;
        out.members.emplace_back(key, std::move(v));
        Blanks();
        if (Take(',')) continue;
        if (Take('}')) break;
        return false;
      }
    }
    Blanks();
    // Any text after the closing brace fails the read.
    return p_ == t_.size();
  }

 private:
  bool Take(char c) {
    if (p_ < t_.size() && t_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  // Only the blank: a body with other white space holds control bytes and
  // never comes here.
  void Blanks() {
    while (p_ < t_.size() && t_[p_] == ' ') ++p_;
  }
  bool Word(std::string_view w) {
    if (t_.substr(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }
  // A string of printable ASCII without escapes.
  bool Text(std::string_view& out) {
    if (!Take('"')) return false;
    const size_t start = p_;
    for (; p_ < t_.size(); ++p_) {
      const unsigned char c = static_cast<unsigned char>(t_[p_]);
      if (c == '"') {
        out = t_.substr(start, p_ - start);
        ++p_;
        return true;
      }
      // Control bytes, non-ASCII bytes and backslashes fail, so a view that is accepted already
      // equals the decoded string and needs no unescaping.
      if (c < 0x20 || c > 0x7E || c == '\\') return false;
    }
    return false;
  }
  // A whole number of at most 18 digits, without fraction or exponent.
  bool Number(RequestValue& v) {
    const bool negative = Take('-');
    const size_t start = p_;
    uint64_t n = 0;
    while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') n = n * 10 + static_cast<uint64_t>(t_[p_++] - '0');
    const size_t digits = p_ - start;
    // At most 18 digits keeps n below 10^18, which fits in int64_t, so the negation below cannot
    // overflow. A leading zero such as "07" fails, while "0" on its own passes.
    if (digits == 0 || digits > 18 || (digits > 1 && t_[start] == '0')) return false;
    // A fraction or exponent fails instead of stopping early. Without this, "1.5" would read as 1.
    if (p_ < t_.size() && (t_[p_] == '.' || t_[p_] == 'e' || t_[p_] == 'E')) return false;
    // A sign gives Integer and no sign gives Unsigned, matching the kinds in the header. For
    // example, "-5" gives Integer -5 and "5" gives Unsigned 5.
    if (negative) {
      v.kind = RequestValue::Integer;
      v.i = -static_cast<int64_t>(n);
    } else {
      v.kind = RequestValue::Unsigned;
      v.u = n;
    }
    return true;
  }
  bool Value(RequestValue& v, bool top) {
    if (p_ >= t_.size()) return false;
    const char c = t_[p_];
    if (c == '"') {
      v.kind = RequestValue::String;
      return Text(v.s);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return Number(v);
    if (Word("true")) {
      v.kind = RequestValue::Bool;
      v.b = true;
      return true;
    }
    if (Word("false")) {
      v.kind = RequestValue::Bool;
      return true;
    }
    // null leaves v at its default kind, Null.
    if (Word("null")) return true;
    // Arrays are accepted only as a member's value, never nested inside another array.
    if (c != '[' || !top) return false;
    ++p_;
    v.kind = RequestValue::Array;
    Blanks();
    if (Take(']')) return true;
    for (;;) {
      Blanks();
      RequestValue item;
      // Every element must be a number. A string, bool or inner array fails the read.
      if (p_ >= t_.size() || !(t_[p_] == '-' || (t_[p_] >= '0' && t_[p_] <= '9')) || !Number(item))
        return false;
      v.items.push_back(item);
      Blanks();
      if (Take(',')) continue;
      return Take(']');
    }
  }

  std::string_view t_;
  size_t p_ = 0;
};

// With top false, an array keeps its kind but not its elements. Objects never keep their members
// at any level.
RequestValue FromJson(const nlohmann::json& j, std::deque<std::string>& owned, bool top) {
  RequestValue v;
  switch (j.type()) {
    case nlohmann::json::value_t::boolean:
      v.kind = RequestValue::Bool;
      v.b = j.get<bool>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      v.kind = RequestValue::Unsigned;
      v.u = j.get<uint64_t>();
      break;
    case nlohmann::json::value_t::number_integer:
      v.kind = RequestValue::Integer;
      v.i = j.get<int64_t>();
      break;
    case nlohmann::json::value_t::number_float:
      v.kind = RequestValue::Float;
      v.d = j.get<double>();
      break;
    case nlohmann::json::value_t::string:
      v.kind = RequestValue::String;
      // emplace_back on a deque leaves earlier elements in place, so views taken before stay
      // valid.
      v.s = owned.emplace_back(j.get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::array:
      v.kind = RequestValue::Array;
      if (top)
        for (const auto& item : j) v.items.push_back(FromJson(item, owned, false));
      break;
    case nlohmann::json::value_t::object:
      v.kind = RequestValue::Object;
      break;
    default:
      break;
  }
  return v;
}

}  // namespace

bool ReadPlainRequest(std::string_view body, RequestFields& out) {
  out.members.clear();
  out.owned.clear();
  // On failure, `out` may still hold the members read before the fault.
  return PlainReader(body).Object(out);
}

bool FieldsFromJson(const nlohmann::json& j, RequestFields& out) {
  out.members.clear();
  out.owned.clear();
  if (!j.is_object()) return false;
  for (const auto& [key, value] : j.items()) {
    // The key is copied into `owned` so that its view does not depend on the lifetime of `j`.
    const std::string_view k = out.owned.emplace_back(key);
    out.members.emplace_back(k, FromJson(value, out.owned, true));
  }
  return true;
}

}  // namespace localserver
