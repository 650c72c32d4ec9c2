/*
 * Keeps the template-to-printer records in memory and stores them as fixed 612-byte little-endian
 * records behind an 8-byte header. The file helpers move bytes between disk and a
 * CTemplatePrinterList. LoadPrinterFile runs at start-up, SavePrinterFile writes the file back,
 * and JobPrinter resolves a job's queue. Every list access holds PrintStateLock, so the window and
 * print workers share one view of records_.
 */
#include "print/TemplatePrinterList.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/LanguageTable.h"
#include "platform/MessageBox.h"
#include "print/PrintContext.h"

namespace {

constexpr size_t kKindNameOffset = 4;
// Each field is twice its UTF-16 unit count in bytes: 4 + 2·16 = 36, and 36 + 2·32 = 100.
constexpr size_t kTemplateNameOffset = kKindNameOffset + 2 * kKindNameUnits;           // 36
constexpr size_t kPrinterNameOffset = kTemplateNameOffset + 2 * kTemplateNameUnits;    // 100
// 100 + 2·256 = 612, so the three names fill the record exactly.
static_assert(kPrinterNameOffset + 2 * kPrinterNameUnits == kTemplatePrinterRecordSize);

void PutInt32(std::string& out, size_t at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  // Byte i holds bits 8i..8i+7, least significant byte first; for example, -1 is stored as FF FF
  // FF FF.
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

int32_t GetInt32(std::string_view in, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// Writes the text into a zeroed field of `units` code units, keeping room for
// the terminator.
void PutName(std::string& out, size_t at, size_t units, std::u16string_view text) {
  // At most units-1 code units are copied. Because the caller's buffer is already zeroed, the last
  // unit stays 0 as the terminator; a 40-unit template name keeps 31 units, and unit 31 is 0.
  const size_t n = std::min(text.size(), units - 1);
  for (size_t i = 0; i < n; ++i) {
    out[at + 2 * i] = static_cast<char>(text[i] & 0xFF);
    out[at + 2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
}

// The text up to the terminator; false when the field holds none.
bool GetName(std::string_view in, size_t at, size_t units, std::u16string& text) {
  text.clear();
  for (size_t i = 0; i < units; ++i) {
    const auto lo = static_cast<unsigned char>(in[at + 2 * i]);
    const auto hi = static_cast<unsigned char>(in[at + 2 * i + 1]);
    const auto unit = static_cast<char16_t>(lo | (hi << 8));
    // The first zero unit ends the name, and any bytes after it are ignored.
    if (unit == 0) return true;
    text.push_back(unit);
  }
  // A field with no zero anywhere is rejected, and the partly read text is discarded.
  text.clear();
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reading to the end sets eof and fail, which are expected, so only bad() counts as a read
  // error.
  return !in.bad();
}

}  // namespace

bool FitsTemplatePrinterRecord(const TemplatePrinterRecord& record) {
  return record.kindName.size() < kKindNameUnits && record.templateName.size() < kTemplateNameUnits &&
         record.printerName.size() < kPrinterNameUnits;
}

std::string EncodeTemplatePrinterRecord(const TemplatePrinterRecord& record) {
  // The record starts all zero, so every unused byte after a name is 0.
  std::string out(kTemplatePrinterRecordSize, '\0');
  PutInt32(out, 0, record.id);
  PutName(out, kKindNameOffset, kKindNameUnits, record.kindName);
  PutName(out, kTemplateNameOffset, kTemplateNameUnits, record.templateName);
  PutName(out, kPrinterNameOffset, kPrinterNameUnits, record.printerName);
  return out;
}

bool DecodeTemplatePrinterRecord(std::string_view bytes, TemplatePrinterRecord& record) {
  if (bytes.size() != kTemplatePrinterRecordSize) return false;
  // Decoding into a local record leaves the caller's record untouched when any field is damaged.
  TemplatePrinterRecord r;
  r.id = GetInt32(bytes, 0);
  if (!GetName(bytes, kKindNameOffset, kKindNameUnits, r.kindName) ||
      !GetName(bytes, kTemplateNameOffset, kTemplateNameUnits, r.templateName) ||
      !GetName(bytes, kPrinterNameOffset, kPrinterNameUnits, r.printerName)) {
    return false;
  }
  record = std::move(r);
  return true;
}

// ---- CTemplatePrinterList

int CTemplatePrinterList::AddOrReplace(const TemplatePrinterRecord& record) {
  std::lock_guard lock(*PrintStateLock());
  // A record with id 0 or above matches on its id alone. A negative id matches only when the
  // template name also matches, so several template records can share one negative id.
  auto same = [&record](const TemplatePrinterRecord& r) {
    if (r.id != record.id) return false;
    return record.id >= 0 || r.templateName == record.templateName;
  };
  auto it = std::find_if(records_.begin(), records_.end(), same);
  if (it != records_.end()) {
    *it = record;
    return 0;
  }
  records_.push_back(record);
  return 1;
}

std::u16string CTemplatePrinterList::FindPrinter(int32_t id, std::u16string_view selector,
                                                 std::u16string_view templateName) const {
  std::lock_guard lock(*PrintStateLock());
  // A template lookup first needs the exact (id, name) record. If none exists and no selector is
  // given, it falls back to the kind: for example, id -2 with an unknown name then looks for id 2.
  if (id < 0) {
    for (const TemplatePrinterRecord& r : records_) {
      if (r.id == id && r.templateName == templateName) return r.printerName;
    }
    if (!selector.empty()) return {};
    id = -id;
  }
  for (const TemplatePrinterRecord& r : records_) {
    if (r.id == id) return r.printerName;
  }
  return {};
}

int CTemplatePrinterList::Count() const {
  std::lock_guard lock(*PrintStateLock());
  return static_cast<int>(records_.size());
}

void CTemplatePrinterList::RemoveAll() {
  std::lock_guard lock(*PrintStateLock());
  records_.clear();
}

const TemplatePrinterRecord* CTemplatePrinterList::GetAt(int i, TemplatePrinterRecord* out) const {
  std::lock_guard lock(*PrintStateLock());
  if (i < 0 || i >= Count()) return nullptr;
  const TemplatePrinterRecord& r = records_[static_cast<size_t>(i)];
  if (out != nullptr) *out = r;
  return &r;
}

// ---- the file

std::string EncodePrinterFile(const CTemplatePrinterList& list) {
  std::lock_guard lock(*PrintStateLock());
  std::string out(kPrinterFileHeaderSize, '\0');
  // The header is the constant 1 followed by the record count, and the records follow in list
  // order.
  PutInt32(out, 0, 1);
  PutInt32(out, 4, list.Count());
  for (int i = 0; i < list.Count(); ++i) out += EncodeTemplatePrinterRecord(*list.GetAt(i));
  return out;
}

bool DecodePrinterFile(std::string_view bytes, std::vector<TemplatePrinterRecord>& records) {
  records.clear();
  // The file length must be 8 plus a whole number of records. Because 8 is below 612, size / 612
  // gives the record count: 1232 bytes gives 1232 % 612 = 8 and n = 2, and a lone 8-byte header
  // gives n = 0.
  if (bytes.size() < kPrinterFileHeaderSize ||
      bytes.size() % kTemplatePrinterRecordSize != kPrinterFileHeaderSize) {
    return false;
  }
  const int32_t count = GetInt32(bytes, 4);
  const size_t n = bytes.size() / kTemplatePrinterRecordSize;
  // The stored count must equal the count taken from the length, so a truncated or padded file is
  // rejected.
  if (count < 0 || static_cast<size_t>(count) != n) return false;
  std::vector<TemplatePrinterRecord> read(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = kPrinterFileHeaderSize + i * kTemplatePrinterRecordSize;
    if (!DecodeTemplatePrinterRecord(bytes.substr(at, kTemplatePrinterRecordSize), read[i])) return false;
  }
  // Records are handed over only after every one has decoded, so a failure leaves `records` empty.
  records = std::move(read);
  return true;
}

PrinterFileLoad LoadPrinterFile(const std::string& folder,
                                const std::vector<std::u16string>& installedPrinters,
                                CTemplatePrinterList& list, platform::MessageBoxService& boxes) {
  // With fewer than two installed printers the file is not read, and the list is left as it was.
  if (installedPrinters.size() < 2) return PrinterFileLoad::kTooFewPrinters;
  std::string bytes;
  if (!ReadWholeFile(folder + kPrinterFileName, bytes)) return PrinterFileLoad::kNoFile;
  std::vector<TemplatePrinterRecord> records;
  // A damaged file adds nothing to the list; the operator is warned and loading stops.
  if (!DecodePrinterFile(bytes, records)) {
    boxes.Show(AppLanguage().Text(kPrinterFileDamagedText, kPrinterFileDamagedDefault), {},
               platform::kMbOk | platform::kMbIconWarning);
    return PrinterFileLoad::kDamaged;
  }
  // Records for printers that are not installed are dropped. AddOrReplace collapses duplicates, so
  // a later matching record in the file overwrites an earlier one.
  for (const TemplatePrinterRecord& r : records) {
    if (std::find(installedPrinters.begin(), installedPrinters.end(), r.printerName) !=
        installedPrinters.end()) {
      list.AddOrReplace(r);
    }
  }
  return PrinterFileLoad::kLoaded;
}

bool SavePrinterFile(const std::string& folder, const CTemplatePrinterList& list) {
  const std::string bytes = EncodePrinterFile(list);
  // QSaveFile writes to a temporary file and only replaces the target on commit, so a failed save
  // leaves the previous file unchanged.
  QSaveFile file(QFile::decodeName(QByteArray::fromStdString(folder + kPrinterFileName)));
  if (!file.open(QIODevice::WriteOnly)) return false;
  // A short write discards the temporary file instead of committing a partial one.
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// ---- jobs

std::u16string JobPrinter(const CTemplatePrinterList& list, int kind, std::u16string_view templateName) {
  // The lock is held across both lookups so the list does not change between them.
  std::lock_guard lock(*PrintStateLock());
  std::u16string printer;
  // Kind 0 maps to template id -1. FindPrinter is called with an empty selector, so it falls back
  // to the kind's record on its own.
  if (!templateName.empty()) printer = list.FindPrinter(kind == 0 ? -1 : -kind, {}, templateName);
  // With no template name, or no printer found, the kind's own record is used; the result is empty
  // when neither exists.
  if (printer.empty()) printer = list.FindPrinter(kind, {}, {});
  return printer;
}
