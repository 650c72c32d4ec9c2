#pragma once
// A GBK text of a record read as UTF-16: the text up to its first NUL, so a
// fixed field converts only what it holds.

#include <cstring>
#include <string>
#include <string_view>

#include "common/TextCodec.h"

inline std::u16string Utf16FromGbk(std::string_view gbk) {
  const size_t nul = gbk.find('\0');
  return WideFromGbk(nul == std::string_view::npos ? gbk : gbk.substr(0, nul));
}
template <size_t N>
std::u16string Utf16FromGbk(const char (&field)[N]) {
  return Utf16FromGbk(std::string_view(field, strnlen(field, N)));
}
