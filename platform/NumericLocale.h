#pragma once
// Numbers in C functions (printf's "%.3f", strtod, atof) are written and
// read with a point, whatever the desktop's locale.  Qt's application object
// sets the desktop's locale for the C library on Linux; under a
// decimal-comma locale "%.3f" would write "1,500" into a statement and
// strtod would read "1.5" as 1.  Called right after the application object
// is built, by the client's start and by the test programs' main alike.
// Only LC_NUMERIC changes: texts, character classes and Qt's own number
// texts (QLocale) keep the desktop's locale.

#include <clocale>

namespace platform {

inline void KeepCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace platform
