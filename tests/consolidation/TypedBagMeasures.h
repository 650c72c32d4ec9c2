#pragma once
// The typed weights and dimensions both bag forms (bagging and sealing)
// are driven with, on the Chinese screens: a text that is not a number, or
// a negative one, is refused with a message naming the box and the focus on
// it, and nothing is sent; an empty box is 0.

#include <cstdint>

struct TypedMeasureCase {
  const char16_t* weight;
  const char16_t* length;
  const char16_t* message;  // nullptr: accepted
  bool onLength;            // the refused box is the length (else the weight)
  int64_t grams;            // the stored weight when accepted
};

inline constexpr TypedMeasureCase kTypedMeasureCases[] = {
    {u"7,5", u"0", u"重量必须是数字。", false, 0},
    {u"7.5kg", u"0", u"重量必须是数字。", false, 0},
    {u"abc", u"0", u"重量必须是数字。", false, 0},
    {u"１２.５", u"0", u"重量必须是数字。", false, 0},  // full-width digits
    {u"-1", u"0", u"袋重量不能是负数。", false, 0},
    {u"7.5", u"４０", u"体积必须是数字。", true, 0},
    {u"7.5", u"40cm", u"体积必须是数字。", true, 0},
    {u"7.5", u"-1", u"长、宽、高不能是负数。", true, 0},
    {u"", u"", nullptr, false, 0},           // empty boxes are 0
    {u" 12.5 ", u"40", nullptr, false, 12500},
};
