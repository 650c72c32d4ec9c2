/*
 * Writes a few fixed sample waybills into the local input record store, adding each only if its
 * waybill number is not there yet. The sample texts, written in UTF-8, are converted to GBK into
 * the record's fixed fields.
 */
#include "refdata/SampleInputRecords.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "common/GbkText.h"
#include "common/TextCodec.h"
#include "refdata/RecordStores.h"

namespace {

// Copies the UTF-8 text into a GBK field, cut to leave its terminator.
template <size_t N>
void Put(char (&field)[N], const char* utf8) {
  // The text goes from UTF-8 through wide text to GBK, and GbkCopyLength caps it at N - 1 bytes so
  // the terminator always fits.
  const std::string gbk = GbkFromWide(WideFromNarrow(utf8, 65001));
  const size_t n = GbkCopyLength(gbk, N - 1);
  std::memcpy(field, gbk.data(), n);
  field[n] = 0;
}

}  // namespace

const std::vector<SampleInputRecord>& SampleInputRecords() {
  static const std::vector<SampleInputRecord> samples = {
      {48001, "SM80000001", "ST80000001", "ZIZ国际", "美国", 1.5, 1, "John Smith", "Seattle", "US"},
      {48002, "SM80000002", "ST80000002", "ZIZ国际", "日本", 2.25, 2, "佐藤花子", "Tokyo", "JP"},
      {48003, "SM80000003", "ST80000003", "ZIZ国际", "美国", 0.75, 1, "Mary Jones", "San Francisco", "US"},
  };
  return samples;
}

bool WriteSampleInputRecords(const std::string& programFolder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // A failure to make the folder is ignored here; the Open that follows reports it.
  fs::create_directories(fs::path(programFolder + "DATA"), error);
  CWaybillRecordTable store;
  if (store.Open(fs::path(programFolder + "DATA/recinput.dat")) < 0) return false;
  bool appended = false;
  for (const SampleInputRecord& s : SampleInputRecords()) {
    // Samples already present are skipped, so running this again adds nothing twice.
    if (store.FindByNumber(GbkFromWide(WideFromNarrow(s.number, 65001))) != nullptr) continue;
    InputWaybillRecord record{};
    WaybillRecord& w = record.waybill;
    Put(w.cNum, s.number);
    Put(w.cNo, s.transfer);
    Put(w.cZizKind, s.kind);
    Put(w.cDes, s.destination);
    Put(w.cReceiver, s.receiver);
    Put(w.cRCity, s.city);
    Put(w.cRCountry, s.country);
    w.fWeight = s.weight;
    w.iItem = s.pieces;
    // The store numbers what it takes; the record keeps the server's id.
    const int count = store.AppendRecord(record);
    // AppendRecord returns the new count, so the record just added sits at index count - 1.
    if (count <= 0) return false;
    w.irID = s.id;
    if (store.WriteRecord(count - 1, record) != 1) return false;
    appended = true;
  }
  // Commit runs only when something was appended; appending nothing counts as success.
  return !appended || store.Commit() == 1;
}
