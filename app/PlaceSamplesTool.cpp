// brantle-place-samples <program folder>
// Writes the sample place dictionary (DATA_SYS/brantle7_0.dat) and the
// sample address library (city.dat) into a program folder, a small sample
// Japan postcode book (addr_jp.dat) unless the folder holds a book already,
// and adds the sample input records to its DATA/recinput.dat, so that a
// client started from it has all three and its scan station finds numbers.

#include <cstdio>
#include <string>

#include "refdata/JapanPostcodeSamples.h"
#include "refdata/PlaceSamples.h"
#include "refdata/SampleInputRecords.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  if (folder.empty() || folder.back() != '/') folder += '/';
  if (!WriteSamplePlaceFiles(folder)) {
    std::fprintf(stderr, "%s: the sample files could not be written into %s\n", argv[0], folder.c_str());
    return 1;
  }
  if (!WriteSampleJapanPostcodeBook(folder)) {
    std::fprintf(stderr, "%s: the sample Japan postcode book could not be written into %saddr_jp.dat\n",
                 argv[0], folder.c_str());
    return 1;
  }
  if (!WriteSampleInputRecords(folder)) {
    std::fprintf(stderr, "%s: the sample input records could not be written into %sDATA/recinput.dat\n",
                 argv[0], folder.c_str());
    return 1;
  }
  return 0;
}
