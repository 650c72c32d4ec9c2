#pragma once
// A box of a form into which the operator types a number.  Its text is read
// by the rule of common/TypedNumber; any other text is refused with the
// box's caption ("%1 must be a number."), the focus on the box, and the
// command that read it goes no further.

#include <string>
#include <string_view>

class QLineEdit;

// "%1 must be a number." naming the box by its caption (a colon closing
// the caption left out).
std::u16string NotANumberText(std::u16string_view caption);
// Tells the operator so: NotANumberText in an error box.
void ShowNotANumber(std::u16string_view caption);

// True when `box` holds a number as a whole (`whole`: no decimal point) or
// nothing.  Otherwise the operator is told (ShowNotANumber) and the box gets
// the focus with its text selected.
bool TypedBoxReads(QLineEdit* box, bool whole, std::u16string_view caption);

// "%1 must be from %2 to %3." naming the box by its caption (a colon
// closing the caption left out).
std::u16string OutOfRangeText(std::u16string_view caption, int low, int high);
// A number the box holds that lies outside low..high: the operator is told
// (OutOfRangeText in an error box) and the box gets the focus with its text
// selected.
void RefuseOutOfRange(QLineEdit* box, int low, int high, std::u16string_view caption);
