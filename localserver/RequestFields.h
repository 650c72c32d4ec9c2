#pragma once
// The members of a request object as the service reads them: the top level
// of the JSON object, each value as its JSON kind.  Two ways lead here: the
// JSON library's parse of any request, and a reader of the plain shape real
// requests have (one flat object of ASCII strings without escapes, whole
// numbers of at most 18 digits, true/false/null and arrays of such numbers),
// which takes no tree and no copies.  The reader declines everything else,
// and what it accepts it reads as the library's parse would (fuzzed).

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace localserver {

struct RequestValue {
  // Unsigned: a JSON number without sign; Integer: a negative one.
  enum Kind { Null, Bool, Unsigned, Integer, Float, String, Array, Object };
  Kind kind = Null;
  bool b = false;
  uint64_t u = 0;  // Unsigned
  int64_t i = 0;   // Integer
  double d = 0;    // Float
  std::string_view s;             // String: into the body or into `owned`
  std::vector<RequestValue> items;  // Array: its elements (their own items not kept)

  bool IsNumber() const { return kind == Unsigned || kind == Integer || kind == Float; }
  // The number as the library's get<double>() gives it.
  double AsDouble() const {
    return kind == Unsigned ? static_cast<double>(u) : kind == Integer ? static_cast<double>(i) : d;
  }
  bool operator==(const RequestValue& o) const;
};

struct RequestFields {
  // Keys and values; a key sent twice is there once, with its last value.
  std::vector<std::pair<std::string_view, RequestValue>> members;
  // Texts the views point into when they do not point into the body.
  std::deque<std::string> owned;

  // The member, or none.
  const RequestValue* Find(std::string_view key) const {
    for (const auto& m : members)
      if (m.first == key) return &m.second;
    return nullptr;
  }
};

// The plain shape only; false when the body is anything else (the library
// then decides).  The views point into `body`.
bool ReadPlainRequest(std::string_view body, RequestFields& out);

// The members of a parsed object (false when `j` is no object).
bool FieldsFromJson(const nlohmann::json& j, RequestFields& out);

}  // namespace localserver
