#pragma once
// A few sample records of the local input records ("DATA/recinput.dat"),
// so that the scan station of a newly set-up program folder finds numbers
// to scan.  Nothing in the client appends to that store.  Each carries the
// id of the stand-in server's sample waybill of its number, as a record
// saved to the server carries the server's id, so that the station's print
// (which goes by that id) shows the scanned parcel's waybill.

#include <cstdint>
#include <string>
#include <vector>

struct SampleInputRecord {
  int32_t id;            // the server's id of the waybill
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
// does not hold yet, with its server id; false when the store cannot be opened or written.
bool WriteSampleInputRecords(const std::string& programFolder);
