// Small services of the application object that pages, forms and dialogs
// call through theApp: weights, common prompts, caption, look-ups, number
// normalising and number lists, the record check mark, settings values, the
// web request context, file downloads, the clipboard and the edit period.

#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include "common/ChargeableWeight.h"
#include "common/GbkText.h"
#include "common/LanguageTable.h"
#include "common/SettingsText.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "net/HttpClient.h"
#include "platform/MessageBox.h"
#include "platform/QtWaitForWork.h"
#include "refdata/BarcodeNormalizer.h"
#include "refdata/CurrencyTable.h"
#include "refdata/RecordPrompts.h"
#include "refdata/RecordStores.h"
#include "refdata/RemoteAreaCheck.h"
#include "shell/AppSettings.h"
#include "shell/BrantleClientApp.h"

namespace {

// Sizes for the shared web request context: the buffer allocated by AllocWebBuffer, the response
// and head sizes and the cookie count given to the request, the most bytes LoadPrompts reads from
// prompt.dat, and the largest number-list file ImportNumberList accepts.
constexpr size_t kWebBufferBytes = 8097152;
constexpr int kWebResponseCapacity = 8096000;
constexpr int kWebHeadBufferSize = 48000;
constexpr int kWebCookieCapacity = 1024;
constexpr size_t kPromptFileBytes = 127998;
constexpr int64_t kNumberFileLimit = 1000000;

// Holds a 64-bit result at the int32 limits instead of letting the cast wrap, so an oversized
// product or parse ends at INT32_MAX or INT32_MIN.
int32_t ClampToInt32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The standard text-to-integer conversion: blanks, a sign, digits; stops at
// the first other byte.  Values beyond int32 are held at its limits.
int32_t LeadingInteger(std::string_view text) {
  // The copy supplies the terminating zero that strtoll needs and a string_view need not have;
  // "12*30" gives 12, and text with no leading digits gives 0.
  std::string copy(text);
  errno = 0;
  long long value = std::strtoll(copy.c_str(), nullptr, 10);
  return ClampToInt32(value);
}

bool IsAsciiBlank(char16_t c) { return c == u' '; }

// Keeps the bytes a number list may hold (digits, 'A' to 'Z', line feed and
// # - / _) after upper-casing; a double-byte character goes whole.
std::string NumberListBytes(std::string text) {
  GbkUpper(text);
  // Bytes outside the allowed set are dropped rather than replaced, so "ab 12.3" becomes "AB123".
  std::string kept;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Skips the lead byte and the byte after it, so a trail byte that happens to be an allowed
    // ASCII value is never kept; a lead byte in the last place just ends the loop.
    if (IsGbkLead(c)) {
      ++i;
      continue;
    }
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '\n' || c == '#' || c == '-' ||
        c == '/' || c == '_') {
      kept.push_back(c);
    }
  }
  return kept;
}

// Splits the filtered bytes at line feeds and appends the lines whose length
// lies in [minimum, maximum].
void AppendNumberLines(std::string_view bytes, size_t minimum, size_t maximum,
                       std::vector<std::u16string>& list) {
  size_t start = 0;
  // Using <= makes the part after the last line feed count as a line too; empty parts are dropped
  // whenever minimum is above zero.
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    // Example with minimum 7 and maximum 30: "ABC1234\n12" adds "ABC1234" and drops "12".
    if (line.size() >= minimum && line.size() <= maximum) list.push_back(WideFromGbk(line));
    start = end + 1;
  }
}

std::string_view FieldText(const char* field, size_t width) {
  // Stops at the first zero byte or at width, so a fixed-size field that fills its whole width
  // still gives a bounded view.
  return std::string_view(field, strnlen(field, width));
}

}  // namespace

// ---- weights ----

int32_t CBrantleClientApp::ChargeableWeight(int32_t length, int32_t width, int32_t height,
                                            int32_t actualWeight, uint8_t volumePercent,
                                            char classLetter) const {
  // A non-zero letter in the settings replaces the letter of the record's class for every weight.
  char override = Settings().divisorLetterOverride;
  return ChargeableGrams(length, width, height, actualWeight, volumePercent,
                         override != 0 ? override : classLetter);
}

int32_t CBrantleClientApp::VolumetricWeight(int32_t length, int32_t width, int32_t height,
                                            char classLetter) const {
  char override = Settings().divisorLetterOverride;
  char letter = override != 0 ? override : classLetter;
  // The letter 'X' uses a fixed divisor of 10; any other letter's divisor comes from
  // VolumetricDivisor.
  int divisor = letter == 'X' ? 10 : VolumetricDivisor(letter);
  // The product is formed in 64 bits, so large sides cannot overflow before the division; with
  // 'X', 10*20*30 gives 6000/10 = 600.
  int64_t v = static_cast<int64_t>(length) * width * height / divisor;
  // A step of -1 returns the plain quotient; any other step is added and the sum cut down to a
  // multiple of 10, so 123 with step 9 gives 132/10*10 = 130.
  if (volumetricWeightStep == -1) return ClampToInt32(v);
  return ClampToInt32((v + volumetricWeightStep) / 10 * 10);
}

char CBrantleClientApp::ParseDimensions(std::string_view text, int32_t& length, int32_t& width,
                                        int32_t& height) {
  // All three sides are zeroed first, so each early return leaves the sides that were not found at
  // 0.
  length = width = height = 0;
  const char letter = FindVolumeDivisorCode(text);
  // Text of four characters or fewer yields no sides, but the divisor letter found in it is still
  // returned.
  if (text.size() <= 4) return letter;
  // "40*30*20" gives 40, 30 and 20; each side is read from just after the previous '*'.
  length = LeadingInteger(text);
  size_t star = text.find('*');
  if (star == std::string_view::npos) return letter;
  width = LeadingInteger(text.substr(star + 1));
  star = text.find('*', star + 1);
  if (star == std::string_view::npos) return letter;
  height = LeadingInteger(text.substr(star + 1));
  return letter;
}

// ---- common prompts ----

void CBrantleClientApp::SetPrompts(std::u16string_view text) {
  // Replaces the whole list; nothing from the earlier prompts is kept.
  prompts.clear();
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    // From the second line on, leading carriage returns and spaces are skipped; the first line
    // keeps its leading blanks.
    if (!first) {
      while (start < text.size() && (text[start] == u'\r' || IsAsciiBlank(text[start]))) ++start;
    }
    first = false;
    size_t end = text.find(u'\n', start);
    bool last = end == std::u16string_view::npos;
    if (last) end = text.size();
    std::u16string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    // A line shorter than two units ends the parse, so u"ab\r\n  cd\r\n\r\nef" yields "ab" and
    // "cd" and never reaches "ef".
    if (line.size() < 2) break;
    prompts.emplace_back(line);
    if (last) break;
    start = end + 1;
  }
}

bool CBrantleClientApp::SavePrompts(std::u16string_view text) const {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  // Each unit is stored low byte first, with no byte-order mark and no terminator, which is the
  // form LoadPrompts reads back.
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  // Written beside the old file and put in its place only when whole: a
  // save that fails leaves the prompts of the last one.
  QSaveFile file(QFile::decodeName(QByteArray::fromStdString(ProgramFolder() + "prompt.dat")));
  if (!file.open(QIODevice::WriteOnly)) return false;
  const qint64 size = static_cast<qint64>(bytes.size());
  // The bytes are flushed here: a write error while commit() flushes them
  // would not stop it from putting the short file in place.
  if (file.write(bytes.data(), size) != size || !file.flush()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

void CBrantleClientApp::LoadPrompts() {
  // A missing file empties the prompt list rather than keeping the previous prompts.
  std::ifstream in(ProgramFolder() + "prompt.dat", std::ios::binary);
  if (!in) {
    prompts.clear();
    return;
  }
  std::string bytes(kPromptFileBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Only the bytes actually read are kept, so a file shorter than kPromptFileBytes is not padded
  // with zeros.
  bytes.resize(static_cast<size_t>(in.gcount()));
  std::u16string text;
  // Units are rebuilt low byte first; an odd last byte is ignored and a zero unit ends the text.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                          static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  SetPrompts(text);
}

int CBrantleClientApp::ChooseCommonPrompt(std::u16string& output) {
  // Returns 0 without asking when there are no prompts or no list-picking hook has been installed.
  if (prompts.empty()) return 0;
  if (!hooks.pickFromList) return 0;
  int index = hooks.pickFromList(prompts, Language().Text(1104));
  // A cancelled pick or an index outside the list leaves output unchanged and returns 0.
  if (index < 0 || static_cast<size_t>(index) >= prompts.size()) return 0;
  output = prompts[static_cast<size_t>(index)];
  return 1;
}

// ---- caption and desktop ----

void CBrantleClientApp::UpdateCaption() {
  std::u16string text = Language().Text(20000);
  const ServerSession session = Link().Session();
  // %1 becomes the user name; %2 becomes the wide account name, or the GBK account converted when
  // the wide one is empty; %3 is removed.
  ReplaceAllW(text, u"%1", WideFromGbk(session.userName));
  ReplaceAllW(text, u"%2",
              session.account.empty() ? WideFromGbk(session.accountGbk) : session.account);
  ReplaceAllW(text, u"%3", u"");
  // The caption is capped at 256 UTF-16 units before it is stored and handed to the hook.
  if (text.size() > 256) text.resize(256);
  caption = text;
  if (hooks.setCaption) hooks.setCaption(*this, caption);
}

const std::u16string& CBrantleClientApp::GetDesktopPath() {
  std::u16string& path = Settings().desktopPath;
  // The desktop location is looked up once and stored in the settings; the returned reference
  // points into the settings object.
  if (path.empty()) {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    path.assign(reinterpret_cast<const char16_t*>(desktop.utf16()),
                static_cast<size_t>(desktop.size()));
  }
  return path;
}

// ---- look-ups ----

CServiceKind* CBrantleClientApp::GetServiceKind(int index) {
  // Negative or past-the-end indexes give nullptr instead of reaching outside serviceKinds.
  if (index < 0 || static_cast<size_t>(index) >= serviceKinds.size()) return nullptr;
  return &serviceKinds[static_cast<size_t>(index)];
}

CServiceKind* CBrantleClientApp::FindServiceKind(std::string_view code) {
  return ::FindServiceKind(serviceKinds, code);
}

int CBrantleClientApp::KindServesDestination(std::string_view kindCode,
                                             std::string_view destination) {
  CServiceKind* kind = FindServiceKind(kindCode);
  // An unknown kind code counts as not serving the destination.
  if (!kind) return 0;
  return kind->HasArea(destination) ? 1 : 0;
}

const DestinationRecord* CBrantleClientApp::FindDestinationByCode(std::string_view code) {
  return Destinations().FindByCode(code);
}
const DestinationRecord* CBrantleClientApp::ResolveDestination(std::string_view text) {
  return Destinations().ResolvePlace(text);
}
const DestinationRecord* CBrantleClientApp::FindDestinationByName(std::string_view text) {
  return Destinations().FindByName(text);
}

const CurrencyEntry* CBrantleClientApp::FindCurrency(std::string_view isoCode) {
  return Currencies().Find(isoCode);
}

double CBrantleClientApp::CurrencyRate(std::string_view isoCode, int useDefault) {
  const CurrencyEntry* entry = FindCurrency(isoCode);
  // An unknown currency gives a rate of 1.0, so an amount converted with it stays unchanged.
  if (!entry) return 1.0;
  // A non-zero useDefault picks the default rate instead of the current one.
  return useDefault ? entry->defaultRate : entry->rate;
}

std::u16string CBrantleClientApp::MatchControlCode(std::u16string_view text) const {
  return ::MatchControlCode(controlCodes, text);
}

int CBrantleClientApp::GetStaffMessageId(std::u16string_view nameOrAccount, std::string& output,
                                         int byAccount) const {
  // Output is cleared first, so when nothing matches the caller sees an empty string together with
  // 0.
  output.clear();
  // The staff fields are compared as GBK bytes, so the wide key is converted before the linear
  // search; the first matching entry wins.
  std::string key = GbkFromWide(nameOrAccount);
  for (const StaffEntry& entry : staff) {
    if ((byAccount ? entry.mcaccount : entry.mcname) == key) {
      output = entry.cmsn;
      return 1;
    }
  }
  return 0;
}

int CBrantleClientApp::GetStaffAccount(std::u16string_view name, std::string& output) const {
  output.clear();
  std::string key = GbkFromWide(name);
  for (const StaffEntry& entry : staff) {
    if (entry.mcname == key) {
      output = entry.mcaccount;
      return 1;
    }
  }
  return 0;
}

// ---- number normalising ----

bool CBrantleClientApp::CleanScannedNumber(std::u16string_view text, std::string& output) {
  // At most the first 63 UTF-16 units are used; trimming and quote removal happen before
  // conversion to GBK.
  std::u16string wide(text.substr(0, 63));
  TrimW(wide);
  RemoveCharW(wide, u'\'');
  RemoveCharW(wide, u'"');
  output = GbkFromWide(wide);
  // Only numbers of 12 or more GBK bytes go through barcode normalising, and the result is
  // accepted when at least 7 bytes remain.
  if (output.size() >= 12) Barcodes().Normalize(output);
  return output.size() >= 7;
}

std::u16string CBrantleClientApp::NormalizeNumber(std::u16string_view text) {
  std::string bytes = GbkFromWide(text);
  // Three paths: long numbers are barcode-normalised, short ones either keep their typed form with
  // only outer spaces and quotes removed, or go through the strict filter below.
  if (bytes.size() >= 12) {
    Barcodes().Normalize(bytes);
  } else if (keepNumberAsTyped) {
    size_t start = bytes.find_first_not_of(' ');
    bytes.erase(0, start == std::string::npos ? bytes.size() : start);
    std::erase(bytes, '\'');
    std::erase(bytes, '"');
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  } else {
    std::string kept;
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      // Drops spaces, control bytes, bytes above 0x7F, quotes and '&', upper-cases the rest and
      // stops at 30 bytes, so " ab-12'3 " becomes "AB-123".
      if (b < 0x21 || b > 0x7F || c == '\'' || c == '"' || c == '&') continue;
      if (kept.size() == 30) break;
      kept.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    }
    bytes = kept;
  }
  return WideFromGbk(bytes);
}

// ---- number lists ----

int CBrantleClientApp::ReadClipboardList() {
  std::u16string text;
  // When no text can be read the old clipboard list is left as it was and 0 is returned.
  if (!hooks.readClipboardText || !hooks.readClipboardText(text)) return 0;
  clipboardList.clear();
  // Clipboard lines must be 7 to 30 bytes long after filtering; a file read by ImportNumberList
  // accepts lines from 4 bytes.
  AppendNumberLines(NumberListBytes(GbkFromWide(text)), 7, 30, clipboardList);
  return static_cast<int>(clipboardList.size());
}

const std::u16string& CBrantleClientApp::ClipboardCaption() {
  // Read once from the language table, with the English text as fallback, and cached for the
  // comparison in ImportNumberList.
  if (clipboardCaption_.empty()) clipboardCaption_ = Language().Text(20030, u"System Clipboard");
  return clipboardCaption_;
}

int CBrantleClientApp::ImportNumberList(std::vector<std::u16string>& target, std::u16string* path,
                                        int numberKind) {
  int32_t kindText;
  // Only the label in the file filter depends on numberKind; any kind not listed uses the last
  // text.
  switch (numberKind) {
    case 0: kindText = 30002; break;
    case 1: kindText = 30003; break;
    case 2: kindText = 30041; break;
    case 3: kindText = 30045; break;
    case 4: kindText = 30267; break;
    case 9: kindText = 30268; break;
    case 10: kindText = 30269; break;
    case 11: kindText = 30270; break;
    default: kindText = 30271; break;
  }
  std::u16string filter = u"[" + Language().Text(kindText) + u"] (*.txt)|*.txt||";
  std::u16string initialName;
  // When the clipboard holds numbers, its caption is offered as the initial file name, so
  // accepting it imports the clipboard instead of a file.
  if (ReadClipboardList() > 0) initialName = ClipboardCaption();

  std::u16string chosen;
  if (!hooks.chooseFile || !hooks.chooseFile(filter, initialName, chosen)) return -1;

  // The name part after the last '/' is compared too, since the dialog may return the caption
  // joined to a folder.
  std::u16string chosenName = chosen.substr(chosen.rfind(u'/') == std::u16string::npos
                                                ? 0
                                                : chosen.rfind(u'/') + 1);
  if (!initialName.empty() && (chosen == initialName || chosenName == initialName) &&
      !clipboardList.empty()) {
    target.insert(target.end(), clipboardList.begin(), clipboardList.end());
    // Like the other successful returns, this is the size of target after appending, not the count
    // added; the negative returns mean cancel, open failure, oversized file and allocation failure
    // in turn.
    return static_cast<int>(target.size());
  }

  std::string narrowPath = Utf8FromWide(chosen);
  // Opening at the end lets tellg give the file size; seekg(0) returns to the start before the
  // read.
  std::ifstream in(narrowPath, std::ios::binary | std::ios::ate);
  if (!in) {
    platform::ShowMessageBox(Language().Text(20031));
    return -2;
  }
  int64_t size = static_cast<int64_t>(in.tellg());
  // Files above kNumberFileLimit bytes are refused before any memory is reserved.
  if (size > kNumberFileLimit) {
    platform::ShowMessageBox(Language().TextWithNumber(20031, 1));
    return -3;
  }
  std::string bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    platform::ShowMessageBox(Language().Text(20020));
    return -4;
  }
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));

  std::string text;
  auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
    // A UTF-8 file: read through GBK like the other forms, so that the filter
    // below steps over each whole character and never eats the ASCII after
    // one.
    text = GbkFromWide(WideFromNarrow(std::string_view(bytes).substr(3), 65001));
  } else if (bytes.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) ||
                                   (at(0) == 0xFE && at(1) == 0xFF))) {
    // A UTF-16 file of either byte order is decoded after its two-byte mark and stops at the first
    // zero unit; a file with no mark is taken as GBK bytes unchanged.
    bool bigEndian = at(0) == 0xFE;
    std::u16string wide;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      char16_t unit = bigEndian ? static_cast<char16_t>(at(i) << 8 | at(i + 1))
                                : static_cast<char16_t>(at(i) | at(i + 1) << 8);
      if (unit == 0) break;
      wide.push_back(unit);
    }
    text = GbkFromWide(wide);
  } else {
    text = bytes;
  }
  AppendNumberLines(NumberListBytes(std::move(text)), 4, 30, target);
  // The chosen path is reported only for an imported file, not for the clipboard.
  if (path) *path = chosen;
  return static_cast<int>(target.size());
}

// ---- record check, settings values ----

namespace {
// Places of the fields the check reads in a waybill record.
constexpr size_t kPriceOffset = 16;       // iPrice, int32, hundredths
constexpr size_t kKindOffset = 80;        // cZizKind[16]
constexpr size_t kDestinationOffset = 160;  // cDes[64]
constexpr size_t kGoodsOffset = 2288;     // cGoods[256]
}  // namespace

std::u16string CBrantleClientApp::RecordCheckText(const WaybillRecord& record) {
  // The fields are read by byte offset from the record; memcpy copies the price without any
  // alignment demand on its offset.
  const char* bytes = reinterpret_cast<const char*>(&record);
  std::string_view destination = FieldText(bytes + kDestinationOffset, 64);
  std::string_view kindCode = FieldText(bytes + kKindOffset, 16);
  std::string_view goods = FieldText(bytes + kGoodsOffset, 256);
  int32_t price = 0;
  std::memcpy(&price, bytes + kPriceOffset, sizeof price);

  // Checks run in a fixed order and the first failure's text is returned: empty destination,
  // unknown kind, then destination, goods name and price only when their settings are on; passing
  // all gives a check mark.
  if (destination.empty()) return u"目的地空";
  CServiceKind* kind = FindServiceKind(kindCode);
  if (!kind) return u"类别错误";
  const AppSettings& settings = Settings();
  if (settings.checkDestination && !kind->HasArea(destination)) return u"目的地错";
  if (settings.checkGoodsName && goods.empty()) return u"品名为空";
  if (settings.checkUnitPrice && price <= 0) return u"单价错误";
  return u"√";
}

std::string CBrantleClientApp::ExtractLineValue(std::string_view key, std::string_view text,
                                                size_t minimum, size_t maximum) {
  // Only the first occurrence of the key is looked at; if a '#' stands right before it the result
  // is empty even when a later occurrence exists.
  size_t at = GbkFind(text, key);
  if (at == std::string_view::npos || key.empty()) return {};
  if (at > 0 && text[at - 1] == '#') return {};
  std::string_view value = text.substr(at + key.size());
  // The value is the rest of that line: key "PORT=" in "PORT=8080\r\n" gives "8080" when 4 lies in
  // [minimum, maximum], and an empty string otherwise.
  value = value.substr(0, value.find_first_of("\r\n"));
  if (value.size() < minimum || value.size() > maximum) return {};
  return std::string(value);
}

// ---- web request context ----

int CBrantleClientApp::AllocWebBuffer() {
  // Allocating twice keeps the first buffer; a failed allocation returns 0 and leaves no buffer.
  if (webBuffer_) return 1;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kWebBufferBytes]);
  if (!buffer) return 0;
  std::memset(buffer.get(), 0, kWebBufferBytes);
  webBuffer_ = std::move(buffer);
  // The first allocation also fully resets the request: no POST, no TLS, port 80.
  ResetWebContext(webBuffer_.get(), 0, 0, 80, 0);
  return 1;
}

void CBrantleClientApp::ResetWebContext(char* buffer, int post, int tls, int port, int keep) {
  (void)buffer;  // the request keeps its texts itself; the buffer marks the context as ready
  HttpRequest& request = *WebRequest();
  // With keep at 0 the request, cookies, timeouts, host, path and referer all return to their
  // defaults; with keep non-zero those stay and only the per-request fields below are cleared.
  if (!keep) request = HttpRequest{};
  request.headBufferSize = kWebHeadBufferSize;
  request.port = port;
  request.tls = tls;
  request.post = post;
  request.body.reset();
  request.prebuiltHead.reset();
  request.multipartBoundary.clear();
  request.bodyLength = 0;
  request.contentLength = -1;
  request.status = 0;
  request.head.clear();
  request.response.clear();
  if (!keep) {
    request.httpVersion = 1.1;
    request.acceptCompressed = 1;
    request.responseCapacity = kWebResponseCapacity;
    webCookies_.clear();
    request.cookieJar = &webCookies_;
    request.cookieJarCapacity = kWebCookieCapacity;
    request.connectTimeoutSeconds = 30;
    request.receiveTimeoutMs = 600000;
    request.sendTimeoutMs = 120000;
    request.host.clear();
    request.path.clear();
    request.referer.clear();
  }
}

int CBrantleClientApp::CheckRemoteArea(std::string_view country, std::string_view postcode,
                                       std::string_view city, std::string& first,
                                       std::string& second, std::vector<std::u16string>& hits,
                                       std::string* third) {
  // The check is sent as a POST without TLS on the configured port, keeping cookies and host from
  // earlier requests.
  ResetWebContext(WebBuffer(), 1, 0, Settings().remoteAreaPort, 1);
  // The check runs inside WaitForWork, and its result is what this method returns.
  return platform::WaitForWork([&] {
    return CheckRemoteAreaWith(*WebRequest(), Settings().remoteAreaHost, Settings().remoteAreaPort,
                               country, postcode, city, first, second, hits, third);
  });
}

// ---- files through the server link ----

int64_t CBrantleClientApp::DownloadFileLength(const FileRequest& request) {
  // The download's own result is not checked; the length is whatever file is found at localPath
  // afterwards, or -1 when it cannot be opened.
  Link().DownloadFile(request);
  std::ifstream in(request.localPath, std::ios::binary | std::ios::ate);
  if (!in) return -1;
  return static_cast<int64_t>(in.tellg());
}

int CBrantleClientApp::ReadSysFile(std::string_view fileName, int32_t grade, std::string_view kind,
                                   std::string& buffer, size_t capacity) {
  buffer.clear();
  FileRequest request;
  request.grade = grade;
  request.kind = std::string(kind);
  request.fileName = std::string(fileName);
  // System files are stored under DATA_SYS in the program folder, under the requested file name.
  request.localPath = ProgramFolder() + "DATA_SYS/" + std::string(fileName);
  Link().DownloadFile(request);
  // Up to the capacity is read; the two zero bytes that end the text come
  // on top of it.
  if (capacity == 0) return 0;
  std::ifstream in(request.localPath, std::ios::binary);
  if (!in) return 0;
  buffer.assign(capacity, '\0');
  in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  buffer.resize(static_cast<size_t>(in.gcount()));
  // Returns 1 only when at least one byte was read; an empty file gives 0 and an empty buffer.
  if (buffer.empty()) return 0;
  buffer.append(2, '\0');
  return 1;
}

// ---- clipboard, edit period ----

int CBrantleClientApp::CopyToClipboard(const std::u16string& text) {
  // Returns 0 when no clipboard hook is installed.
  return hooks.setClipboardText ? hooks.setClipboardText(text) : 0;
}

bool CBrantleClientApp::IsWithinEditPeriod(std::chrono::system_clock::time_point date,
                                           std::chrono::system_clock::time_point now) const {
  using std::chrono::floor;
  using std::chrono::seconds;
  // Both times are cut to whole seconds and the end is inclusive: a date of 10:00:00.7 with a
  // one-hour period still allows a change at 11:00:00.9.
  return floor<seconds>(now) <= floor<seconds>(date) + editPeriod;
}

// Returns an empty text for any input.
std::u16string CBrantleClientApp::ExternalTextStub(std::u16string_view) { return {}; }
