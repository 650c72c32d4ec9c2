#pragma once
// A small sample Japan postcode book ("addr_jp.dat"): a few postcodes of
// Tokyo and Osaka, so that the Japan address dialog of a newly set-up
// program folder has addresses to show.  The real book comes with its own
// data file.

#include <string>

// The bytes of the sample book in the layout CJapanPostcodeBook reads.
std::string BuildSampleJapanPostcodeBook();

// Writes the sample book as "addr_jp.dat" into the program folder, which
// ends in its separator, unless a book of that name is there already (it is
// kept).  False when the file could not be written.
bool WriteSampleJapanPostcodeBook(const std::string& programFolder);
