/*
 * Reads the two GBK settings files of the waybill import: the format list, which ParseFormatList
 * cuts out between its start and end markers and turns line by line into ImportFormat entries, and
 * a column mapping file, which LoadColumnMapping reads key by key through KeyValue into a
 * ColumnMapping, and through LoadChannelMapping when a channel block is present. Both file readers
 * go through ReadSmallFile first, so the parsers see at most kSettingsFileLimit bytes.
 * FormatFilter and PathFitsFormat serve the file dialog once the list is read, and
 * SetImportDefaults gives the field texts their starting values.
 */
#include "entry/ImportFormats.h"

#include <cstdlib>
#include <fstream>

#include "common/GbkText.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "entry/QuickEntryImport.h"

namespace waybillimport {

namespace {

std::string Gbk(std::u16string_view text) { return GbkFromWide(text); }

std::u16string ListMessage(int id, std::string_view suffix) {
  // The message is the language text, the suffix, a line break and the file name:
  // ListMessage(120061, "(1)!") gives text 120061, then "(1)!", then "input_set.txt" on its own
  // line.
  return AppLanguage().Text(id) + WideFromGbk(suffix) + u"\r\ninput_set.txt";
}

// The whole file when it can be read and is not longer than the limit.  A
// longer file is refused by its size before anything is read; a file whose
// size cannot be told (a device, a pipe) is read up to one byte past the
// limit.
enum class FileRead { Ok, Missing, TooLong };
FileRead ReadSmallFile(const std::filesystem::path& path, std::string& text) {
  text.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return FileRead::Missing;
  in.seekg(0, std::ios::end);
  // tellg gives -1 for a stream without a size, which is not above the limit, so such a stream
  // goes on to the bounded read.
  const std::streamoff size = in.tellg();
  if (size > static_cast<std::streamoff>(kSettingsFileLimit)) return FileRead::TooLong;
  // The clear calls drop any fail state that a failed size query or seek leaves, so that the read
  // below is not skipped.
  in.clear();
  in.seekg(0, std::ios::beg);
  in.clear();
  // Asking for one byte past the limit tells an over-long unsized stream apart: a pipe of 8,193
  // bytes fills all 8,193 and is refused below, while one of 8,192 bytes gives Ok.
  text.resize(kSettingsFileLimit + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text.size() > kSettingsFileLimit ? FileRead::TooLong : FileRead::Ok;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text in double quotes starting at `at` (which must be the quote);
// `at` moves past the closing quote.
bool Quoted(std::string_view line, size_t& at, size_t longest, std::string& out) {
  // There is no escaping: the next quote closes the text, whose length may not exceed `longest`.
  // For "map.txt" starting at offset 4, the closing quote is at 12 and the length is 7.
  if (at >= line.size() || line[at] != '"') return false;
  const size_t close = line.find('"', at + 1);
  if (close == std::string_view::npos || close - at - 1 > longest) return false;
  out.assign(line.substr(at + 1, close - at - 1));
  at = close + 1;
  return true;
}

bool ParseFormatLine(std::string_view line, ImportFormat& format) {
  // A line needs at least 10 bytes, with a comma as its fourth byte; only a leading "XLS" makes an
  // Excel entry, and any other three bytes make a CSV entry.
  if (line.size() < 10 || line[3] != ',') return false;
  const bool excel = line.substr(0, 3) == "XLS";
  size_t at = 4;
  std::string mapFile, name;
  if (!Quoted(line, at, 254, mapFile)) return false;
  if (at >= line.size() || line[at] != ',') return false;
  ++at;
  if (!Quoted(line, at, 30, name)) return false;
  // A comma and then the code page number.
  int codePage = 0;
  // The number is read from the second byte after the name's closing quote; a missing or
  // unreadable number gives 0, which, like any value below 100, becomes 54936. Example:
  // XLS,"m.txt","Sheet",936 gives kind 0, extension xls and code page 936.
  if (at + 1 < line.size()) codePage = std::atoi(std::string(line.substr(at + 1)).c_str());
  format.iKind = excel ? 0 : 1;
  format.iCodePage = codePage < 100 ? 54936 : codePage;
  format.cExt = excel ? u"xls" : u"csv";
  format.cName = WideFromGbk(name);
  format.cMapFile = WideFromGbk(mapFile);
  return true;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

FormatList ParseFormatList(std::string_view text) {
  FormatList list;
  // The marketplace entry (kind 2, no mapping file) comes first when its support key with value 1
  // appears anywhere in the text, even outside the markers; with it listed, a missing marker
  // returns the list without a message.
  if (GbkFind(text, Gbk(u"速卖通订单导入格式支持=1")) != std::string_view::npos)
    list.formats.push_back({2, 0, u"xls", u"速卖通文件", u""});
  const std::string startMark = Gbk(u"<运单记录导入格式配置开始>");
  const std::string endMark = Gbk(u"<运单记录导入格式配置结束>");
  const size_t start = text.find(startMark);
  if (start == std::string_view::npos) {
    if (list.formats.empty()) list.message = ListMessage(120061, "(1)!");
    return list;
  }
  const size_t from = start + startMark.size();
  const size_t end = text.find(endMark, from);
  if (end == std::string_view::npos) {
    if (list.formats.empty()) list.message = ListMessage(120061, "(2)!");
    return list;
  }
  const std::string_view lines = text.substr(from, end - from);
  size_t at = 0;
  // The cap counts the marketplace entry too, so the list never holds more than kMaxFormats
  // entries.
  while (static_cast<int>(list.formats.size()) < kMaxFormats + (list.formats.empty() ? 0 : 0)) {
    while (at < lines.size() && IsLineBreak(lines[at])) ++at;
    if (at >= lines.size()) break;
    size_t stop = at;
    while (stop < lines.size() && !IsLineBreak(lines[stop])) ++stop;
    // A line that runs into the end marker without a line break is not read.
    if (stop >= lines.size()) break;
    ImportFormat format;
    // The first line that does not parse ends the list: the entries before it are kept, and later
    // lines, even valid ones, are not read.
    if (!ParseFormatLine(lines.substr(at, stop - at), format)) break;
    list.formats.push_back(std::move(format));
    at = stop;
  }
  // "(3)!" thus means that both markers were found but no line gave an entry and there is no
  // marketplace entry.
  if (list.formats.empty()) list.message = ListMessage(120061, "(3)!");
  return list;
}

FormatList ReadFormatList(const std::filesystem::path& programFolder) {
  std::string text;
  switch (ReadSmallFile(programFolder / "input_set.txt", text)) {
    case FileRead::Missing:
      return {{}, ListMessage(120059, "")};
    case FileRead::TooLong:
      return {{}, ListMessage(120060, "")};
    case FileRead::Ok:
      break;
  }
  return ParseFormatList(text);
}

std::u16string FormatFilter(const std::vector<ImportFormat>& formats) {
  std::u16string filter;
  for (const ImportFormat& f : formats)
    filter += f.cName + u" (*." + f.cExt + u")|*." + f.cExt + u"|";
  // The extra "|" ends the filter: two entries give "A (*.xls)|*.xls|B (*.csv)|*.csv||", and an
  // empty list gives "|".
  return filter + u"|";
}

bool PathFitsFormat(std::u16string_view path, const ImportFormat& format) {
  // Only the last three characters count, with A to Z folded to lower case: "ORDERS.XLS" fits
  // "xls", while "orders.xlsx" does not.
  if (path.size() < 3) return false;
  std::u16string tail(path.substr(path.size() - 3));
  for (char16_t& c : tail)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return tail == format.cExt;
}

int ColumnNumber(std::string_view value) {
  if (value.empty()) return 0;
  // A leading digit means a decimal number read by atoi, which stops at the first non-digit, so
  // "12B" gives 12.
  if (value[0] >= '0' && value[0] <= '9') return std::atoi(std::string(value).c_str());
  if (value.size() > 3) return 0;
  int column = 0;
  for (char c : value) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return 0;
    // The letters count in base 26 with A as 1: "AB" is 1*26+2 = 28, and "ZZZ" is 26*676+26*26+26
    // = 18,278. Four letters or any other byte give 0.
    column = column * 26 + (c - 'A' + 1);
  }
  return column;
}

bool KeyValue(std::string_view text, std::string_view key, std::string& value) {
  size_t line = 0;
  while (line < text.size()) {
    size_t stop = line;
    while (stop < text.size() && !IsLineBreak(text[stop])) ++stop;
    std::string_view here = text.substr(line, stop - line);
    while (!here.empty() && IsBlank(here.front())) here.remove_prefix(1);
    // A disabled line still matches its key, so a disabled first mention hides any later enabled
    // one.
    const bool disabled = !here.empty() && here[0] == '#';
    if (disabled) here.remove_prefix(1);
    if (here.substr(0, key.size()) == key) {
      if (disabled) return false;
      const std::string_view v = here.substr(key.size());
      // The value is the rest of the line as it stands, trailing blanks included.
      if (v.empty() || v.size() > 254) return false;
      value.assign(v);
      return true;
    }
    line = stop;
    while (line < text.size() && IsLineBreak(text[line])) ++line;
  }
  return false;
}

int LoadChannelMapping(std::string_view block, std::vector<ChannelMapEntry>& channels,
                       const std::function<bool(std::string_view)>& kindExists) {
  channels.clear();
  // Without the end marker, the list stays empty and 0 is returned.
  const size_t end = block.find(Gbk(u"<网络渠道对应结束>"));
  if (end == std::string_view::npos) return 0;
  block = block.substr(0, end);
  size_t at = 0;
  while (at < block.size()) {
    while (at < block.size() && (block[at] == ' ' || IsLineBreak(block[at]))) ++at;
    size_t stop = at;
    while (stop < block.size() && block[stop] != ' ' && !IsLineBreak(block[stop])) ++stop;
    const std::string_view word = block.substr(at, stop - at);
    at = stop;
    if (word.empty() || word[0] == '#') continue;
    const size_t equals = word.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = word.substr(0, equals);
    const std::string_view code = word.substr(equals + 1);
    if (name.empty() || name.size() > 63) continue;
    // Without a kindExists callback no entry is kept. For example, the word Air=3 becomes the pair
    // (Air, 3) only when kind 3 is known.
    if (!kindExists || !kindExists(code)) continue;
    channels.emplace_back(WideFromGbk(name), WideFromGbk(code));
  }
  return static_cast<int>(channels.size());
}

int LoadColumnMapping(std::string_view text, ColumnMapping& mapping,
                      const std::function<bool(std::string_view)>& kindExists) {
  // firstRow is not reset here, so a file without a first-row key is judged by the value the
  // mapping held before.
  mapping.mode = -1;
  mapping.columns.fill(-1);
  for (auto& h : mapping.headers) h.clear();
  const std::string channelMark = Gbk(u"<网络渠道对应开始>");
  const size_t channelAt = text.find(channelMark);
  const std::string blockStart = Gbk(u"<列字段对应关系定义开始>");
  const size_t start = text.find(blockStart);
  if (start == std::string_view::npos) return -1;
  const size_t end = text.find(Gbk(u"<列字段对应关系定义结束>"), start + blockStart.size());
  if (end == std::string_view::npos) return -1;
  // Keys are read only before the column block's end marker; the first-row and mode keys may stand
  // before the block or inside it.
  const std::string_view head = text.substr(0, end);

  std::string value;
  if (KeyValue(head, Gbk(u"记录数据开始行="), value))
    mapping.firstRow = std::atoi(value.c_str());
  if (!KeyValue(head, Gbk(u"列字段识别模式="), value)) return -1;
  const int mode = std::atoi(value.c_str());
  // Header mode needs a first row of at least 2, because the header is the row above it.
  if (mode < 0 || mapping.firstRow < 1 || (mode > 0 && mapping.firstRow < 2)) return -1;

  const std::string_view block = head.substr(start + blockStart.size());
  const auto& captions = quickentry::ImportFieldNames();
  for (int i = 0; i < kFieldCount; ++i) {
    const std::string key = Gbk(captions[static_cast<size_t>(i)]) + "=";
    const bool found = KeyValue(block, key, value);
    if (mode == 0) {
      if (!found) continue;
      const int column = ColumnNumber(value);
      // A field without a key stays at -1, but a key whose value names no column refuses the whole
      // file; the fields filled before it stay written.
      if (column <= 0) return -1;
      mapping.columns[static_cast<size_t>(i)] = column;
    } else {
      mapping.headers[static_cast<size_t>(i)] =
          found ? WideFromGbk(value) : std::u16string(captions[static_cast<size_t>(i)]);
    }
  }
  mapping.hasChannelBlock = channelAt != std::string_view::npos;
  if (mapping.hasChannelBlock)
    LoadChannelMapping(text.substr(channelAt + channelMark.size()), mapping.channels, kindExists);
  // The mode is set only once every step above has succeeded, so any earlier return leaves -1.
  mapping.mode = mode;
  return mode;
}

int LoadColumnMappingFile(const std::filesystem::path& file, ColumnMapping& mapping,
                          const std::function<bool(std::string_view)>& kindExists) {
  std::string text;
  // The mode is set to -1 before the read, so a missing or too long file leaves it so.
  mapping.mode = -1;
  if (ReadSmallFile(file, text) != FileRead::Ok) return -1;
  return LoadColumnMapping(text, mapping, kindExists);
}

void SetImportDefaults(std::array<std::u16string, kFieldCount>& texts) {
  // Every field starts empty, and 13 of them then get a fixed starting text.
  for (auto& t : texts) t.clear();
  texts[5] = u"1";
  texts[6] = u"0";
  texts[25] = u"0";
  texts[31] = u"0.0";
  texts[32] = u"0.0";
  texts[35] = u"0";
  texts[36] = u"0";
  texts[37] = u"CNY";
  texts[38] = u"CN";
  texts[39] = u"0";
  texts[40] = u"0";
  texts[59] = u"0";
  texts[68] = u"0";
}

}  // namespace waybillimport
