/*
 * Checks, stores and imports directory entries, each a DirectoryRecord of fixed-size GBK arrays
 * for name, code, phone, address and further contact fields. Slot and Put map a field number to
 * its array, so Save, the import and DirectoryTextsOf read and write records the same way. Save
 * and ImportDirectorySheet check each field's length and refuse duplicate names, codes or phones.
 * They then write through AppendOrTell or PutOrTell, which undo a failed write in memory and
 * reopen the store through TellAndReopen. The index is rebuilt after each write so that later
 * duplicate look-ups see the change.
 */
#include "shipping/DirectoryForm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/FieldCheck.h"
#include "common/GbkText.h"
#include "common/LanguageTable.h"
#include "common/TemplateFolder.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "office/ExcelSession.h"
#include "platform/MessageBox.h"
#include "refdata/StoreCommit.h"
#include "server/WorkstationIdentity.h"

namespace {

// A caption paired with its column width.
struct Caption {
  const char16_t* text;
  int width;
};

// The import headings are file contents: the same in every language.
const Caption kCaptions[kDirFieldCount] = {
    {u"编码", 80},  {u"姓名", 80},  {u"电话", 110}, {u"单位", 200},     {u"地址", 200},
    {u"国家", 80},  {u"省州", 80},  {u"城市", 80},  {u"邮编", 80},      {u"电子邮箱", 100},
    {u"短信电话", 90}, {u"备注", 100}, {u"证照号", 100}};

// Grid captions are language texts 22660 + column.
const Caption kGrid[kDirectoryGridColumns] = {
    {u"序号", 40},  {u"编码", 80},  {u"姓名", 100}, {u"单位名称", 200}, {u"地址", 200},
    {u"电话", 100}, {u"邮编", 70},  {u"城市", 80},  {u"省州", 80},     {u"国家", 70},
    {u"短信电话", 100}, {u"电子邮件", 150}, {u"证照号", 100}, {u"备注", 200}};

// Reads a language text by id, with the given fallback.
std::u16string Text(int id, std::u16string_view fallback) {
  return AppLanguage().Text(id, fallback);
}

void Warn(std::u16string_view text) {
  platform::ShowMessageBox(text, Text(20003, u"提示"), platform::kMbOk | platform::kMbIconWarning);
}

// A change the store did not take is told (text 21400), and the store is
// opened again from its file: a failed remap has closed it, a failed flush
// may have left the mapping unlike the file.  The store then holds what the
// file holds, and page 4 and the look-ups of the entry pages find that.
bool TellAndReopen(CDirectoryIndex& index) {
  CDirectoryTable& table = index.Table();
  TellStoreWriteFailed(table);
  // errno is cleared so that any error shown after the reopen comes from Open itself.
  errno = 0;
  if (table.Open() == 0) TellStoreWriteFailed(table);
  index.RebuildIndexes();
  // Always returns false, so callers can pass its result on as the outcome of the failed write.
  return false;
}

// Appends the record.  A write that fails is told and the mapping is put
// back as it was before it (the file with it), so the next save does not
// find the entry that never reached the disk.
bool AppendOrTell(CDirectoryIndex& index, DirectoryRecord& record) {
  CDirectoryTable& table = index.Table();
  // The count before the append tells whether a failed append still added a record.
  const int before = table.GetCount();
  if (table.Append(&record) > 0) return true;
  // If the open table grew despite the failure, the new last record is taken off; for example 12
  // records before and 13 after a failed append means record 12 is removed.
  if (table.IsOpen() && table.GetCount() > before) table.RemoveAt(table.GetCount() - 1);
  return TellAndReopen(index);
}

// Rewrites the record at the position; a failed write is told and the
// record is put back as it was.
bool PutOrTell(CDirectoryIndex& index, int position, const DirectoryRecord& record) {
  CDirectoryTable& table = index.Table();
  DirectoryRecord before{};
  // Keeps a copy of the current record; when the position has none, before stays zeroed.
  if (const DirectoryRecord* now = table.Record(position)) before = *now;
  if (table.PutAt(position, &record) > 0) return true;
  // On failure the old contents are copied back into the record held at that position.
  if (DirectoryRecord* now = table.Record(position)) *now = before;
  return TellAndReopen(index);
}

// Removes the entry; a removal the store did not take is told.
bool RemoveOrTell(CDirectoryIndex& index, int32_t id) {
  // errno is cleared so that a failure shown afterwards comes from this removal.
  errno = 0;
  if (index.RemoveById(id)) return true;
  return TellAndReopen(index);
}

// Where each text goes in the record.
char* Slot(DirectoryRecord& r, int field, size_t& size) {
  // Any field number not listed, kDirIdNumber included, falls to the ID-number slot.
  switch (field) {
    case kDirCode: size = sizeof r.code; return r.code;
    case kDirName: size = sizeof r.name; return r.name;
    case kDirPhone: size = sizeof r.phone; return r.phone;
    case kDirCompany: size = sizeof r.company; return r.company;
    case kDirAddress: size = sizeof r.address; return r.address;
    case kDirCountry: size = sizeof r.country; return r.country;
    case kDirProvince: size = sizeof r.province; return r.province;
    case kDirCity: size = sizeof r.city; return r.city;
    case kDirPostcode: size = sizeof r.postcode; return r.postcode;
    case kDirEmail: size = sizeof r.email; return r.email;
    case kDirSms: size = sizeof r.sms; return r.sms;
    case kDirMemo: size = sizeof r.memo; return r.memo;
    default: size = sizeof r.idNumber; return r.idNumber;
  }
}

void Put(DirectoryRecord& r, int field, std::string_view value) {
  size_t size = 0;
  char* slot = Slot(r, field, size);
  // The slot is zeroed first so a shorter value leaves no bytes of the old one; the copy is
  // bounded by size - 1, keeping the slot's last byte zero.
  std::memset(slot, 0, size);
  std::memcpy(slot, value.data(), GbkCopyLength(value, size - 1));
}

// The limits of the form (minimum, maximum, caption text id and fallback)
// for the fields checked after name, code and phone, in the form's order.
struct Limit {
  int field, minimum, maximum, captionId;
  const char16_t* caption;
};
// Only the address has a minimum above zero, so an address shorter than 5 is refused while the
// other fields may stay empty.
const Limit kFormLimits[] = {
    {kDirAddress, 5, 126, 22623, u"详细地址"}, {kDirCompany, 0, 126, 22624, u"单位名称"},
    {kDirPostcode, 0, 15, 22625, u"邮编"},     {kDirCountry, 0, 62, 22626, u"国家"},
    {kDirProvince, 0, 30, 22627, u"省州"},     {kDirCity, 0, 63, 22628, u"城市"},
    {kDirEmail, 0, 62, 22629, u"电子邮件"},    {kDirSms, 0, 22, 22630, u"短信号码"},
    {kDirMemo, 0, 254, 22631, u"备注"},        {kDirIdNumber, 0, 30, 22632, u"证照号"}};

// The limits of the import: the import names a field by its heading.
struct ImportLimit {
  int field, minimum, maximum;
};
// Unlike the form, the import needs a phone and an address of at least 1, and it checks the fields
// in a different order.
const ImportLimit kImportLimits[] = {
    {kDirPhone, 1, 62},    {kDirAddress, 1, 126}, {kDirCompany, 0, 126}, {kDirCountry, 0, 62},
    {kDirProvince, 0, 30}, {kDirCity, 0, 63},     {kDirPostcode, 0, 15}, {kDirEmail, 0, 62},
    {kDirSms, 0, 22},      {kDirMemo, 0, 254},    {kDirIdNumber, 0, 30}};

// Builds one report line, putting the row number wherever %1 stands; row 7 puts 7 there.
std::u16string RowLine(int id, const char16_t* fallback, int row) {
  std::u16string line = Text(id, fallback);
  ReplaceAllW(line, u"%1", WideFromGbk(std::to_string(row)));
  return line + u"\r\n";
}

}  // namespace

// These index the tables directly, so field and column must lie within the table sizes.
std::u16string_view DirectoryCaption(int field) { return kCaptions[field].text; }
int DirectoryCaptionWidth(int field) { return kCaptions[field].width; }
std::u16string_view DirectoryGridCaption(int column) { return kGrid[column].text; }
int DirectoryGridWidth(int column) { return kGrid[column].width; }

DirectoryTexts DirectoryTextsOf(const DirectoryRecord& record) {
  // Works on a copy because Slot takes a non-const record.
  DirectoryRecord copy = record;
  DirectoryTexts texts;
  for (int f = 0; f < kDirFieldCount; ++f) {
    size_t size = 0;
    const char* slot = Slot(copy, f, size);
    // strnlen stops at the slot size, so a slot filled to its end without a zero is still read
    // within bounds.
    texts[f] = WideFromGbk(std::string_view(slot, strnlen(slot, size)));
  }
  return texts;
}

std::array<std::u16string, kDirectoryGridColumns> DirectoryGridCells(const DirectoryRecord& r) {
  const DirectoryTexts t = DirectoryTextsOf(r);
  // The first grid column, the sequence number, is left empty; the other columns take the fields
  // in grid order.
  return {std::u16string(), t[kDirCode], t[kDirName], t[kDirCompany], t[kDirAddress],
          t[kDirPhone], t[kDirPostcode], t[kDirCity], t[kDirProvince], t[kDirCountry],
          t[kDirSms], t[kDirEmail], t[kDirIdNumber], t[kDirMemo]};
}

// ---- the form's save ----

bool CDirectoryEditor::Save(int32_t editedId, DirectoryTexts& texts, DirectoryRecord& saved) {
  // The fields are checked in the order name, code, phone, then kFormLimits; the first failing
  // check returns false, and texts may already hold a generated or lower-cased code by then.
  DirectoryRecord record{};
  record.id = editedId;
  std::string narrow;

  if (!CheckFieldLength(texts[kDirName], narrow, 1, 30, Text(22620, u"姓名"), false)) return false;
  // A name held by another entry is a duplicate; the entry being edited may keep its own name.
  if (const DirectoryRecord* same = index_.FindByName(narrow); same && same->id != editedId) {
    Warn(Text(22603, u"相同姓名的记录已经存在。"));
    return false;
  }
  Put(record, kDirName, narrow);

  // A code that is empty after trimming is generated from the name; either way it is lower-cased
  // and written back into texts, so the form shows what is stored.
  if (TrimW(texts[kDirCode]).empty()) texts[kDirCode] = WideFromGbk(index_.MakeDirectoryCode(narrow));
  std::string code = GbkFromWide(texts[kDirCode]);
  texts[kDirCode] = WideFromGbk(GbkLower(code));
  if (!CheckFieldLength(texts[kDirCode], narrow, 1, 11, Text(22621, u"编码"), false)) return false;
  if (index_.IsCodeTaken(narrow, editedId)) {
    Warn(Text(22604, u"编码重复，不能保存。"));
    return false;
  }
  Put(record, kDirCode, narrow);

  if (!CheckFieldLength(texts[kDirPhone], narrow, 0, 62, Text(22622, u"电话号码"), false))
    return false;
  // An empty phone skips the duplicate check, so several entries may have no phone.
  if (!narrow.empty()) {
    if (const DirectoryRecord* same = index_.FindByPhone(narrow); same && same->id != editedId) {
      Warn(Text(22605, u"相同电话号码的记录已经存在。"));
      return false;
    }
  }
  Put(record, kDirPhone, narrow);

  for (const Limit& l : kFormLimits) {
    if (!CheckFieldLength(texts[l.field], narrow, l.minimum, l.maximum, Text(l.captionId, l.caption),
                          false))
      return false;
    Put(record, l.field, narrow);
  }

  bool written = false;
  // A negative editedId saves a new entry, appended with id 0; otherwise the entry's position is
  // looked up, and an id that is not found returns false without writing.
  if (editedId < 0) {
    record.id = 0;
    written = AppendOrTell(index_, record);
  } else {
    const int position = index_.IndexOfId(editedId);
    if (position < 0) return false;
    written = PutOrTell(index_, position, record);
  }
  // Rebuilt even after a failed write, since the failure path may have rolled back or reopened the
  // table.
  index_.RebuildIndexes();
  if (!written) return false;
  // saved receives the record only when it was written.
  saved = record;
  return true;
}

bool CDirectoryEditor::Remove(int32_t id) { return RemoveOrTell(index_, id); }

// ---- the import ----

DirectoryImportResult ImportDirectorySheet(
    CDirectoryIndex& index, DirectorySheet& sheet,
    const std::function<void(const DirectoryRecord&)>& onAdded) {
  DirectoryImportResult result;
  // column[f] holds the 1-based sheet column of field f, or 0 when no heading matches it.
  int column[kDirFieldCount];
  for (int& c : column) c = 0;
  // Only the first kDirFieldCount columns of row 1 are searched; when two columns share a heading,
  // the leftmost one is used.
  for (int c = 1; c <= kDirFieldCount; ++c) {
    std::u16string heading = sheet.Cell(1, c);
    TrimW(heading);
    for (int f = 0; f < kDirFieldCount; ++f)
      if (column[f] == 0 && heading == kCaptions[f].text) column[f] = c;
  }
  // Without the name, phone and address headings nothing is imported and headingsFound is not set.
  if (column[kDirName] == 0 || column[kDirPhone] == 0 || column[kDirAddress] == 0) return result;
  result.headingsFound = true;

  for (int row = 2;; ++row) {
    DirectoryTexts t;
    for (int f = 0; f < kDirFieldCount; ++f) {
      if (column[f] == 0) continue;
      // A long cell stays as it is: its field's check refuses the row by
      // name, rather than the entry being stored without it.
      t[f] = sheet.Cell(row, column[f]);
      TrimW(t[f]);
    }
    // A nameless row is passed over; the first nameless row after row 10 ends the import, so blank
    // rows 2 to 10 continue and a blank row 11 stops.
    if (t[kDirName].empty()) {
      if (row > 10) break;
      continue;
    }
    // A row with a name but no phone or address is counted as skipped and reported.
    if (t[kDirPhone].empty() || t[kDirAddress].empty()) {
      ++result.skipped;
      result.report += RowLine(22615, u"第 %1 行: 缺少姓名、电话或地址，未导入。", row);
      continue;
    }
    DirectoryRecord record{};
    std::u16string refusal;
    std::string narrow;
    if (!CheckImportFieldLength(t[kDirName], narrow, 1, 30, kCaptions[kDirName].text, refusal,
                                row)) {
      ++result.refused;
      result.report += refusal + u"\r\n";
      continue;
    }
    // An existing name makes the row skipped, not refused.
    if (index.FindByName(narrow) != nullptr) {
      ++result.skipped;
      result.report += RowLine(22614, u"第 %1 行: 姓名已经存在，未导入。", row);
      continue;
    }
    Put(record, kDirName, narrow);
    // The name is kept because narrow is reused for the later fields and MakeDirectoryCode needs
    // it.
    const std::string name = narrow;

    // A code given in the sheet is checked, lower-cased and must not be in use; without one, a
    // code is generated from the name.
    if (column[kDirCode] != 0 && !t[kDirCode].empty()) {
      if (!CheckImportFieldLength(t[kDirCode], narrow, 0, 11, kCaptions[kDirCode].text, refusal,
                                  row)) {
        ++result.refused;
        result.report += refusal + u"\r\n";
        continue;
      }
      GbkLower(narrow);
      if (index.IsCodeTaken(narrow, -1)) {
        ++result.skipped;
        result.report += RowLine(22616, u"第 %1 行: 编码已经使用，未导入。", row);
        continue;
      }
    } else {
      narrow = index.MakeDirectoryCode(name);
    }
    Put(record, kDirCode, narrow);

    bool fits = true;
    // The remaining fields are checked in kImportLimits order, and the first one that fails
    // refuses the whole row with its own refusal text; fields without a heading stay zeroed.
    for (const ImportLimit& l : kImportLimits) {
      if (column[l.field] == 0) continue;
      if (!CheckImportFieldLength(t[l.field], narrow, l.minimum, l.maximum,
                                  kCaptions[l.field].text, refusal, row)) {
        fits = false;
        break;
      }
      Put(record, l.field, narrow);
    }
    if (!fits) {
      ++result.refused;
      result.report += refusal + u"\r\n";
      continue;
    }
    // A row that did not reach the disk ends the import there.
    const bool written = AppendOrTell(index, record);
    // Rebuilt after each append so the next row's name and code checks see this entry.
    index.RebuildIndexes();
    if (!written) break;
    ++result.written;
    if (onAdded) onAdded(record);
  }
  if (result.written > 0) index.RebuildIndexes();
  return result;
}

// Lists the three headings the import needs.
std::u16string DirectoryMissingHeadingsText() {
  std::u16string text = Text(22609, u"缺少基本数据,不能导入!\r\n基本数据为:\r\n");
  for (int f : {kDirName, kDirPhone, kDirAddress}) text += std::u16string(kCaptions[f].text) + u"\r\n";
  return text;
}

// Puts the written count in %1, then adds the report lines of the rows not imported.
std::u16string DirectoryImportSummary(const DirectoryImportResult& result) {
  std::u16string text = Text(22610, u"本次导入共成功写入%1条名录。");
  ReplaceAllW(text, u"%1", WideFromGbk(std::to_string(result.written)));
  if (!result.report.empty()) {
    text += u"\r\n";
    text += Text(22613, u"以下各行没有导入:");
    text += u"\r\n" + result.report;
  }
  return text;
}

// ---- the template ----

std::u16string DirectoryTemplatePath(std::u16string_view desktop, std::string_view programFolder) {
  // The program folder is converted from UTF-8 (code page 65001).
  return TemplateFolder(desktop, WideFromNarrow(programFolder, 65001)) + u"/名录格式.xls";
}

bool ExportDirectoryTemplate(std::u16string_view path, std::u16string& error) {
  CExcelSession book;
  book.SetOverwriteQuestion(false);
  if (book.CreateWorkbook(u"名录格式", path, u"", false) == 0) {
    error = book.LastError();
    return false;
  }
  // The first 11 captions, in kCaptions order, become the row 1 headings with their widths.
  for (int c = 0; c < 11; ++c) {
    book.SetCellString(1, c + 1, kCaptions[c].text);
    book.SetColumnWidth(c + 1, kCaptions[c].width);
  }
  if (book.SaveAndClose() == 0) {
    error = book.LastError();
    return false;
  }
  return true;
}

std::u16string WorkstationIdentityText(std::string_view programFolder) {
  MacAddress mac{};
  ReadMacAddress(mac);
  char text[64];
  // Formats the six address bytes as three hyphen-separated groups of four hex digits, so bytes 00
  // 1A 2B 3C 4D 5E give 001A-2B3C-4D5E; the machine mark follows on the next line.
  std::snprintf(text, sizeof text, "%02X%02X-%02X%02X-%02X%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return WideFromGbk(text) + u"\r\n" + WideFromGbk(MachineMark(programFolder));
}
