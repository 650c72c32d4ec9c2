#pragma once
// A few sample records of the local input records ("DATA/recinput.dat"),
// so that the scan station of a newly set-up program folder finds numbers
// to scan.  Nothing in the client appends to that store.

#include <string>
#include <vector>

struct SampleInputRecord {
  const char* number;    // waybill number
  const char* transfer;  // transfer number
  const char* kind;      // express kind
  const char* destination;
  double weight;         // kg
  int pieces;
  const char* receiver;
  const char* city;
  const char* country;
};

const std::vector<SampleInputRecord>& SampleInputRecords();

// Opens (or makes) DATA/recinput.dat under the program folder, which ends
// in its separator, and appends each sample whose waybill number the store
// does not hold yet; false when the store cannot be opened or written.
bool WriteSampleInputRecords(const std::string& programFolder);
