#pragma once
// Numbers typed into a form's boxes: whether a text reads as a number at
// all, and its value.  A form refuses any other text in a number field
// rather than storing it as 0.

#include <cstdint>
#include <string_view>

// Whether a typed text reads as a number as a whole: blanks around it, a
// sign, digits and (unless `whole`) one decimal point; an empty text counts
// as 0.  Digits typed in full width are not ASCII digits and are refused.
bool IsTypedNumber(std::u16string_view text, bool whole);
// A number typed into a form: its leading digits read as ASCII (anything
// else, and a value that is not finite, gives 0; an integer is held to 32
// bits).
double TypedDecimal(std::u16string_view text);
int32_t TypedInteger(std::u16string_view text);
