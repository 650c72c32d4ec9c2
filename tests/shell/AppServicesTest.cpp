// Services of the application object: weights, prompts, look-ups, number
// normalising and number lists, the record check mark, settings values and
// the edit period.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/TextCodec.h"
#include "platform/MessageBox.h"
#include "refdata/RecordStores.h"
#include "shell/AppSettings.h"
#include "shell/BrantleClientApp.h"
#include "net/HttpClient.h"
#include "refdata/BarcodeNormalizer.h"
#include "refdata/CurrencyTable.h"

namespace fs = std::filesystem;

namespace {

std::string Gbk(std::u16string_view text) { return GbkFromWide(text); }

// Every test gets its own temporary program folder. The name holds the process id and a running
// count, so parallel test processes and successive tests in one process never share prompt.dat or
// DATA_SYS files.
class AppServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shared by every SetUp call in the process and raised before use, so the first folder ends in
    // "-1" and no two tests in one process get the same name.
    static int count = 0;
    folder_ = fs::temp_directory_path() /
              ("brantle-services-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    fs::create_directories(folder_);
    // Every file the services below read or write (prompt.dat, DATA_SYS, the number lists) is
    // found under this folder.
    app_.SetProgramFolder(folder_.string());
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  // Declared before scope_ and app_, so the recording service exists before it is installed and
  // before app_ is built. Members are destroyed in reverse order, so app_ goes first, then the
  // scope, then the recorder.
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
  CBrantleClientApp app_;
};

TEST_F(AppServicesTest, ChargeableWeight) {
  // While this override is set, the letter passed in each case below is ignored. For 'W', 50*40*30
  // = 60,000 divided by 12 gives 5,000.
  ASSERT_EQ('W', app_.Settings().divisorLetterOverride);
  // The results fit actual + (volume - actual) * min(percent, 100) / 100 when the volume weight is
  // the larger one. For example, 4000 + (5000 - 4000) * 50 / 100 = 4500, and 200 % is held to 100
  // %, giving 5000.
  struct Case { int32_t l, w, h, actual; uint8_t percent; char letter; int32_t expected; };
  const Case cases[] = {
      {50, 40, 30, 4000, 100, 'D', 5000},  // the override 'W' wins: 60,000 / 12
      {50, 40, 30, 4000, 50, 'D', 4500},
      {50, 40, 30, 4000, 0, 'D', 4000},
      {50, 40, 30, 6000, 100, 'D', 6000},  // heavier than its volume
      {50, 40, 30, 6000, 50, 'D', 6000},
      {50, 40, 30, 4000, 200, 'D', 5000},  // 100 % or more: the volume weight
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, app_.ChargeableWeight(c.l, c.w, c.h, c.actual, c.percent, c.letter))
        << c.actual << " g at " << int(c.percent) << " %";
  }
  // With the override cleared, the letter picks the divisor of 60,000: 'D' gives 12,000 (divisor
  // 5) and 'T' gives 20,000 (divisor 3).
  app_.Settings().divisorLetterOverride = 0;
  EXPECT_EQ(10000, app_.ChargeableWeight(50, 40, 30, 1, 100, 'X'));  // 'X' counts as 6 here
  EXPECT_EQ(12000, app_.ChargeableWeight(50, 40, 30, 1, 100, 'D'));
  EXPECT_EQ(20000, app_.ChargeableWeight(50, 40, 30, 1, 100, 'T'));
  // Keyed dimensions far out of range give a large weight, never a wrapped one.
  EXPECT_EQ(INT32_MAX, app_.ChargeableWeight(5000, 5000, 5000, 1000, 100, 'W'));
  // 2000 cubed, 8,000,000,000, also overflows int32. At 50 % the result must still be above the
  // actual 1000, so it must not wrap to a negative or small number.
  EXPECT_GT(app_.ChargeableWeight(2000, 2000, 2000, 1000, 50, 'W'), 1000);
}

TEST_F(AppServicesTest, VolumetricWeight) {
  app_.Settings().divisorLetterOverride = 0;
  // 'Q' gives 10,000 here, so it divides the 60,000 by 6.
  EXPECT_EQ(6000, app_.VolumetricWeight(50, 40, 30, 'X'));  // 'X' is 10 here
  EXPECT_EQ(10000, app_.VolumetricWeight(50, 40, 30, 'Q'));
  // With a step of 5 the weight is rounded to tens, half up. For example, 10,057 / 10 = 1005, and
  // (1005 + 5) / 10 * 10 = 1010.
  app_.volumetricWeightStep = 5;
  EXPECT_EQ(6000, app_.VolumetricWeight(50, 40, 30, 'X'));        // (6000 + 5) / 10 * 10
  EXPECT_EQ(1010, app_.VolumetricWeight(1, 1, 10057, 'X'));       // 1005 + 5 -> 1010
  app_.Settings().divisorLetterOverride = 'W';
  // With the override back on, the divisor is 12 whatever the letter, and a negative step leaves
  // 60,000 / 12 = 5,000 unrounded.
  app_.volumetricWeightStep = -1;
  EXPECT_EQ(5000, app_.VolumetricWeight(50, 40, 30, 'X'));
}

TEST_F(AppServicesTest, ParseDimensions) {
  int32_t l = -1, w = -1, h = -1;
  // Three numbers joined by '*' and a trailing class letter fill all three outputs and return the
  // letter.
  EXPECT_EQ('W', CBrantleClientApp::ParseDimensions("30*20*10W", l, w, h));
  EXPECT_EQ(30, l); EXPECT_EQ(20, w); EXPECT_EQ(10, h);
  // With no class letter the result is 0 and all three outputs are set to 0, even though two
  // numbers were given.
  EXPECT_EQ(0, CBrantleClientApp::ParseDimensions("1*2", l, w, h));
  EXPECT_EQ(0, l); EXPECT_EQ(0, w); EXPECT_EQ(0, h);
  EXPECT_EQ('D', CBrantleClientApp::ParseDimensions("40*30 WD", l, w, h));  // 'D' is tried first
  // Only two numbers were given, so h stays 0 while the letter is still returned.
  EXPECT_EQ(40, l); EXPECT_EQ(30, w); EXPECT_EQ(0, h);
  // An eleven-digit number is held at INT32_MAX rather than wrapped. The result is 0 because no
  // letter follows.
  EXPECT_EQ(0, CBrantleClientApp::ParseDimensions("99999999999*2*3", l, w, h));
  EXPECT_EQ(INT32_MAX, l);
}

// A class letter counts only as a character of its own: 黃 (FC 53) holds "S"
// as its second byte, which would turn the divisor 6 into 7.
TEST_F(AppServicesTest, ADimensionLetterIsAWholeCharacter) {
  int32_t l = -1, w = -1, h = -1;
  // With no letter after the double-byte character, the result is 0, yet the dimensions are still
  // read (h is 30).
  EXPECT_EQ(0, CBrantleClientApp::ParseDimensions("50*40*30 \xFC\x53", l, w, h));
  EXPECT_EQ(30, h);
  EXPECT_EQ('W', CBrantleClientApp::ParseDimensions("50*40*30 \xFC\x53W", l, w, h));
  EXPECT_EQ('S', CBrantleClientApp::ParseDimensions("50*40*30 \xFC\x53S", l, w, h));
}

TEST_F(AppServicesTest, PromptsSplitSaveAndLoad) {
  // Lines split on "\r\n". The empty line ends the list, so "third" is not kept.
  app_.SetPrompts(u"first\r\nsecond\r\n\r\nthird");
  EXPECT_EQ((std::vector<std::u16string>{u"first", u"second"}), app_.prompts);
  // A line of spaces is passed over here, and a lone "\r" also splits. The list ends at "x", so
  // neither "x" nor "later" is kept.
  app_.SetPrompts(u"易碎物品\r\n  \r小心轻放\nx\nlater");
  EXPECT_EQ((std::vector<std::u16string>{u"易碎物品", u"小心轻放"}), app_.prompts);

  ASSERT_TRUE(app_.SavePrompts(u"请勿倒置\r\nKeep dry\r\n"));
  std::ifstream in(folder_ / "prompt.dat", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Four Chinese characters, "\r\n", "Keep dry" and "\r\n" make 16 UTF-16 units, which is 32
  // bytes.
  EXPECT_EQ(32u, bytes.size());  // UTF-16LE, no byte-order mark, no terminator
  // 请 is U+8BF7, and little-endian order puts its low byte first.
  EXPECT_EQ('\xF7', bytes[0]);
  app_.prompts.clear();
  app_.LoadPrompts();
  EXPECT_EQ((std::vector<std::u16string>{u"请勿倒置", u"Keep dry"}), app_.prompts);

  // A missing prompt file leaves the list empty rather than keeping the prompts loaded before.
  fs::remove(folder_ / "prompt.dat");
  app_.LoadPrompts();
  EXPECT_TRUE(app_.prompts.empty());

  std::u16string chosen;
  // With no prompts the picker is not needed and the result is 0.
  EXPECT_EQ(0, app_.ChooseCommonPrompt(chosen));
  app_.SetPrompts(u"aa\nbb");
  // Stands in for the list dialog and picks the second item only when both prompts are offered.
  app_.hooks.pickFromList = [](const std::vector<std::u16string>& items, const std::u16string&) {
    return items.size() == 2 ? 1 : -1;
  };
  EXPECT_EQ(1, app_.ChooseCommonPrompt(chosen));
  EXPECT_EQ(u"bb", chosen);
}

// The prompt file is replaced whole or not at all: a save that cannot write
// it reports false and leaves the prompts of the last save.
TEST_F(AppServicesTest, PromptSaveThatFailsKeepsTheLastSavedFile) {
  const std::u16string last = u"上次的提示\r\nlast ones\r\n";
  // 100 characters plus "\r\n" is 102 units, or 204 bytes. That is more than the 64-byte file size
  // limit of the last case, so that write must stop part-way.
  const std::u16string next = std::u16string(100, u'新') + u"\r\n";
  auto fileText = [this] {
    std::ifstream in(folder_ / "prompt.dat", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  struct Case {
    const char* what;
    // Each case is undone even when arrange reports it cannot be made, so the following cases
    // start from the normal folder and limits.
    std::function<bool()> arrange;  // false: the case cannot be made here
    std::function<void()> undo;
  };
  // Holds the limit in force before the last case lowers it, so undo can restore it. Both lambdas
  // capture it by reference.
  rlimit sizeLimit{};
  std::vector<Case> cases = {
      {"folder that is not there",
       [this] {
         // A subfolder that was never created, so the file cannot be opened for writing there.
         app_.SetProgramFolder((folder_ / "gone").string());
         return true;
       },
       [this] { app_.SetProgramFolder(folder_.string()); }},
      {"folder nobody may write to",
       [this] {
         app_.SetProgramFolder("/proc");
         return true;
       },
       [this] { app_.SetProgramFolder(folder_.string()); }},
      {"read-only folder",
       [this] {
         fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
         return ::geteuid() != 0;  // the superuser writes anyway
       },
       [this] { fs::permissions(folder_, fs::perms::owner_all); }},
      {"file stopped half-way (file size limit)",
       [&] {
         ::signal(SIGXFSZ, SIG_IGN);
         ::getrlimit(RLIMIT_FSIZE, &sizeLimit);
         // SIGXFSZ is ignored first, so a write past the limit fails with an error instead of
         // ending the test process. Only the soft limit is lowered.
         rlimit small = sizeLimit;
         small.rlim_cur = 64;
         return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
       },
       [&] {
         ::setrlimit(RLIMIT_FSIZE, &sizeLimit);
         ::signal(SIGXFSZ, SIG_DFL);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a fresh save of `last`, so `before` is a known, complete file of 36
    // bytes.
    ASSERT_TRUE(app_.SavePrompts(last));
    const std::string before = fileText();
    ASSERT_EQ(last.size() * 2, before.size());
    if (!c.arrange()) {
      c.undo();
      continue;
    }
    const bool saved = app_.SavePrompts(next);
    // Undone before checking, so the folder and file size limit are normal again while the file is
    // read and for the next case.
    c.undo();
    EXPECT_FALSE(saved);
    // The byte-for-byte match shows that a failed save left neither a partial nor an empty
    // prompt.dat.
    EXPECT_EQ(before, fileText());
  }
  // A save that succeeds leaves nothing else behind.
  ASSERT_TRUE(app_.SavePrompts(next));
  EXPECT_EQ(next.size() * 2, fileText().size());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
  // Only prompt.dat may remain, so any intermediate file used while saving must be gone after a
  // successful save.
  EXPECT_EQ(std::vector<std::string>{"prompt.dat"}, names);
}

// Builds a service area with only its name set, which is all AddArea and the destination match
// read here.
ServiceArea AreaNamed(std::string name) {
  ServiceArea area;
  area.carea = std::move(name);
  return area;
}

TEST_F(AppServicesTest, ServiceKindsAndAreas) {
  CServiceKind dhl("DHL");
  EXPECT_TRUE(dhl.AddArea(AreaNamed(Gbk(u"上海市"))));
  EXPECT_TRUE(dhl.AddArea(AreaNamed(Gbk(u"北京"))));
  // A second area with the same name is refused.
  EXPECT_FALSE(dhl.AddArea(AreaNamed(Gbk(u"北京"))));
  app_.serviceKinds.push_back(dhl);
  CServiceKind zz(Gbk(u"ZIZ国际"));
  app_.serviceKinds.push_back(zz);

  // Kind names are found without regard to Latin letter case, also when Chinese text follows
  // ("ziz国际" finds "ZIZ国际").
  EXPECT_EQ(&app_.serviceKinds[0], app_.FindServiceKind("dhl"));
  EXPECT_EQ(&app_.serviceKinds[1], app_.FindServiceKind(Gbk(u"ziz国际")));
  EXPECT_EQ(nullptr, app_.FindServiceKind("EMS"));
  // Index 2 is one past the two kinds, and -1 is below the first; both give null rather than an
  // element.
  EXPECT_EQ(nullptr, app_.GetServiceKind(2));
  EXPECT_EQ(nullptr, app_.GetServiceKind(-1));
  EXPECT_EQ(1, app_.KindServesDestination("DHL", Gbk(u"北京")));
  // Cut after the first marker found, trying the markers in their order.
  EXPECT_EQ(1, app_.KindServesDestination("DHL", Gbk(u"上海市浦东新区")));
  // "上海" alone does not match the stored area "上海市".
  EXPECT_EQ(0, app_.KindServesDestination("DHL", Gbk(u"上海")));
  EXPECT_EQ(0, app_.KindServesDestination("EMS", Gbk(u"北京")));
  // A kind that exists but has no areas serves no destination.
  EXPECT_EQ(0, app_.KindServesDestination(Gbk(u"ZIZ国际"), Gbk(u"北京")));
}

// A waybill record with the fields the check reads.
WaybillRecord Waybill(std::u16string_view destination, std::u16string_view kind,
                      std::u16string_view goods, int32_t price) {
  // The record starts zeroed, so each copied string is followed by zero bytes. Destination goes to
  // byte 160, kind to 80, goods name to 2288 and the price as an int32 to 16.
  WaybillRecord record{};
  char* bytes = reinterpret_cast<char*>(&record);
  std::string d = GbkFromWide(destination), k = GbkFromWide(kind), g = GbkFromWide(goods);
  std::memcpy(bytes + 160, d.data(), d.size());
  std::memcpy(bytes + 80, k.data(), k.size());
  std::memcpy(bytes + 2288, g.data(), g.size());
  std::memcpy(bytes + 16, &price, sizeof price);
  return record;
}

TEST_F(AppServicesTest, RecordCheckTextTakesTheFirstRuleThatApplies) {
  CServiceKind dhl("DHL");
  dhl.AddArea(AreaNamed(Gbk(u"北京")));
  app_.serviceKinds.push_back(dhl);
  AppSettings& s = app_.Settings();
  // With every check setting off, only the empty destination and the unknown kind are reported.
  EXPECT_EQ(u"目的地空", app_.RecordCheckText(Waybill(u"", u"XX", u"", 0)));
  EXPECT_EQ(u"类别错误", app_.RecordCheckText(Waybill(u"东京", u"XX", u"", 0)));
  // The kind is matched regardless of letter case, and a destination the kind does not serve
  // passes while checkDestination is off.
  EXPECT_EQ(u"√", app_.RecordCheckText(Waybill(u"东京", u"dhl", u"", 0)));
  s.checkDestination = 1;
  EXPECT_EQ(u"目的地错", app_.RecordCheckText(Waybill(u"东京", u"DHL", u"", 0)));
  s.checkGoodsName = 1;
  // Each setting turned on adds its rule after the earlier ones, and the text of the first rule
  // that fails is returned.
  EXPECT_EQ(u"品名为空", app_.RecordCheckText(Waybill(u"北京", u"DHL", u"", 0)));
  s.checkUnitPrice = 1;
  EXPECT_EQ(u"单价错误", app_.RecordCheckText(Waybill(u"北京", u"DHL", u"书", 0)));
  // Zero and negative prices both fail; a price of 1 passes.
  EXPECT_EQ(u"单价错误", app_.RecordCheckText(Waybill(u"北京", u"DHL", u"书", -5)));
  EXPECT_EQ(u"√", app_.RecordCheckText(Waybill(u"北京", u"DHL", u"书", 1)));
}

TEST_F(AppServicesTest, NumberNormalising) {
  // Letters are made upper case, and spaces, '&' and quote marks are removed. A number made only
  // of Chinese characters becomes empty.
  EXPECT_EQ(u"ABC12", app_.NormalizeNumber(u"ab c&12"));
  EXPECT_EQ(u"A1", app_.NormalizeNumber(u"'a\"1"));
  EXPECT_EQ(u"", app_.NormalizeNumber(u"单号"));
  app_.keepNumberAsTyped = true;
  // With keepNumberAsTyped set, only the outer spaces and quote marks go; inner spaces, '&' and
  // case are kept.
  EXPECT_EQ(u"ab c&1", app_.NormalizeNumber(u" 'ab c&1\" "));
  app_.keepNumberAsTyped = false;

  std::string out;
  // Quote marks are removed inside the number as well, joining "BR1000" and "0001".
  EXPECT_TRUE(app_.CleanScannedNumber(u"  'BR1000'0001\"  ", out));
  EXPECT_EQ("BR10000001", out);
  // A six-digit number is refused.
  EXPECT_FALSE(app_.CleanScannedNumber(u" 123456 ", out));
  // 12 bytes or more go through the barcode normaliser (a "%" code gets its
  // check character).
  std::string viaNormaliser = "%ABCDEF123456";
  // The expected value comes from the same normaliser, so the test does not fix which check
  // character it adds.
  app_.Barcodes().Normalize(viaNormaliser);
  EXPECT_TRUE(app_.CleanScannedNumber(u"%ABCDEF123456", out));
  EXPECT_EQ(viaNormaliser, out);
}

TEST_F(AppServicesTest, ClipboardList) {
  // Without a readClipboardText hook no text is read and the count is 0.
  EXPECT_EQ(0, app_.ReadClipboardList());  // no clipboard at all
  app_.hooks.readClipboardText = [](std::u16string& text) {
    // "ab-12 345" keeps its hyphen but loses its space, and the trailing Chinese character after
    // "br10000001" is dropped. "xy7" and the 31-digit line are not taken.
    text = u"ab-12 345\nxy7\r\nbr10000001号\n" + std::u16string(31, u'1');
    return true;
  };
  EXPECT_EQ(2, app_.ReadClipboardList());
  EXPECT_EQ((std::vector<std::u16string>{u"AB-12345", u"BR10000001"}), app_.clipboardList);
}

TEST_F(AppServicesTest, NumberListFromFileOrClipboard) {
  std::vector<std::u16string> target{u"KEPT"};
  int32_t expectedKindText = 30002;
  std::u16string offered;
  std::u16string pick;
  app_.hooks.chooseFile = [&](const std::u16string& filter, const std::u16string& initial,
                              std::u16string& chosen) {
    // The filter's caption comes from the language text whose number the case sets below; it
    // changes with the last argument of ImportNumberList.
    EXPECT_EQ(u"[" + app_.Language().Text(expectedKindText) + u"] (*.txt)|*.txt||", filter);
    offered = initial;
    if (pick.empty()) return false;
    chosen = pick;
    return true;
  };
  // No file picked gives -1, and the target is untouched.
  EXPECT_EQ(-1, app_.ImportNumberList(target, nullptr, 0));

  // Exactly 1,000,000 bytes are read; one more is refused.
  std::string big = "abcd\r\n";
  // "abcd\r\n" followed by dashes up to exactly 1,000,000 bytes.
  big.resize(1000000, '-');
  std::ofstream(folder_ / "big.txt", std::ios::binary) << big;
  pick = WideFromGbk((folder_ / "big.txt").string());
  std::u16string path;
  // The result is the size of the target after appending: the kept "KEPT" plus "ABCD" gives 2. The
  // dash line adds nothing.
  EXPECT_EQ(2, app_.ImportNumberList(target, &path, 0));
  EXPECT_EQ(u"ABCD", target[1]);
  EXPECT_EQ(pick, path);
  std::ofstream(folder_ / "big.txt", std::ios::binary | std::ios::app) << "x";
  // One byte more than 1,000,000 gives -3 and one message box.
  EXPECT_EQ(-3, app_.ImportNumberList(target, nullptr, 0));
  EXPECT_EQ(1u, boxes_.Count());
  pick = WideFromGbk((folder_ / "missing.txt").string());
  // A file that does not exist gives -2 and a second message box.
  EXPECT_EQ(-2, app_.ImportNumberList(target, nullptr, 0));
  EXPECT_EQ(2u, boxes_.Count());

  // UTF-16 with its byte-order mark; lines under 4 characters are dropped.
  std::u16string wide = u"\uFEFFxy12\r\nab\r\n单号BR77\r\n";
  std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  std::ofstream(folder_ / "wide.txt", std::ios::binary) << bytes;
  pick = WideFromGbk((folder_ / "wide.txt").string());
  target.clear();
  expectedKindText = 30003;
  EXPECT_EQ(2, app_.ImportNumberList(target, nullptr, 1));
  // "ab" is dropped, and the Chinese characters before "BR77" are removed from it.
  EXPECT_EQ((std::vector<std::u16string>{u"XY12", u"BR77"}), target);

  // UTF-8 with its byte-order mark: a character of three bytes does not take
  // the letter after it along.
  std::ofstream(folder_ / "utf8.txt", std::ios::binary)
      << "\xEF\xBB\xBF" << Utf8FromWide(u"号BR77\r\n单BR10000001\r\nz9\r\n");
  pick = WideFromGbk((folder_ / "utf8.txt").string());
  target.clear();
  EXPECT_EQ(2, app_.ImportNumberList(target, nullptr, 1));
  EXPECT_EQ((std::vector<std::u16string>{u"BR77", u"BR10000001"}), target);

  // The clipboard stands as a file named by the clipboard caption.
  app_.hooks.readClipboardText = [](std::u16string& text) {
    text = u"BR10000001\nBR10000002";
    return true;
  };
  pick = u"/somewhere/" + app_.ClipboardCaption();
  target.assign(1, u"KEPT");
  expectedKindText = 30041;
  // "KEPT" plus the two clipboard lines gives 3. The caption was offered as the initial file name.
  EXPECT_EQ(3, app_.ImportNumberList(target, nullptr, 2));
  EXPECT_EQ(app_.ClipboardCaption(), offered);
  EXPECT_EQ(u"BR10000002", target[2]);
}

TEST_F(AppServicesTest, ExtractLineValue) {
  std::string text = "#OFF=1\r\nON=yes\r\nNAME=depot one\nEMPTY=\n";
  // A key inside a line starting with '#' is not taken.
  EXPECT_EQ("", CBrantleClientApp::ExtractLineValue("OFF=", text, 0, 10));
  // The last two arguments bound the value's length: "yes" has 3 characters, so it fits 1..3 but
  // gives "" for 4..10 and 0..2 rather than being cut.
  EXPECT_EQ("yes", CBrantleClientApp::ExtractLineValue("ON=", text, 1, 3));
  EXPECT_EQ("", CBrantleClientApp::ExtractLineValue("ON=", text, 4, 10));
  EXPECT_EQ("", CBrantleClientApp::ExtractLineValue("ON=", text, 0, 2));
  EXPECT_EQ("depot one", CBrantleClientApp::ExtractLineValue("NAME=", text, 0, 63));
  EXPECT_EQ("", CBrantleClientApp::ExtractLineValue("MISSING=", text, 0, 63));
}

// The local message definitions are read to at most 65,534 bytes: a UTF-16
// text always ends on a whole unit, with its two-byte terminator.
TEST_F(AppServicesTest, MessageDefinitionsAreReadInWholeUnits) {
  fs::create_directories(folder_ / "DATA_SYS");
  std::string text = "\xFF\xFE";
  while (text.size() < 70000) text += std::string("a\0", 2);
  std::ofstream(folder_ / "DATA_SYS" / "WeChat_Mess.txt", std::ios::binary) << text;
  app_.LoadWeChatTemplates();  // no server: the local copy is read
  EXPECT_EQ(65534u, app_.WeChatMessages().LoadedBytes());
  EXPECT_EQ(0, app_.WeChatMessages().Enabled());

  // A short file is read whole; a missing one is skipped.
  const std::string definitions =
      "appid=wx1\r\nsecret=s\r\n<MESS_DEFINE><NAME>" + GbkFromWide(u"客户通知") +
      "</NAME><TEMP_ID>TEMPLATE-0000001</TEMP_ID><MODEL>{{first.DATA}} notice</MODEL>"
      "<PARAM>first=Hello</PARAM></MESS_DEFINE>";
  std::ofstream(folder_ / "DATA_SYS" / "WeChat_Mess.txt", std::ios::binary | std::ios::trunc) << definitions;
  app_.LoadWeChatTemplates();
  EXPECT_EQ(definitions.size(), app_.WeChatMessages().LoadedBytes());
  EXPECT_NE(nullptr, app_.WeChatMessages().FindDefinition(kCustomerNoticeKind));
  fs::remove(folder_ / "DATA_SYS" / "WeChat_Mess.txt");
  app_.LoadWeChatTemplates();
  // With the file gone, the definitions loaded before stay in place, byte count included.
  EXPECT_EQ(definitions.size(), app_.WeChatMessages().LoadedBytes());
  EXPECT_NE(nullptr, app_.WeChatMessages().FindDefinition(kCustomerNoticeKind));
}

TEST_F(AppServicesTest, LookUpsOfCurrenciesControlCodesAndStaff) {
  ASSERT_NE(nullptr, app_.FindCurrency("USD"));
  // Currency codes are matched with their case.
  EXPECT_EQ(nullptr, app_.FindCurrency("usd"));
  // An unknown code gives a rate of 1.0.
  EXPECT_DOUBLE_EQ(1.0, app_.CurrencyRate("XXQ", 0));
  app_.Currencies().Find("USD")->rate = 7.5;
  EXPECT_DOUBLE_EQ(7.5, app_.CurrencyRate("USD", 0));
  // The second argument picks the rate: 0 gives the current rate (set to 7.5 above), 1 the default
  // rate.
  EXPECT_DOUBLE_EQ(app_.FindCurrency("USD")->defaultRate, app_.CurrencyRate("USD", 1));

  app_.controlCodes = {u"AB100", u"AC200"};
  // A code that starts one of the list entries is completed to that entry. Matching keeps letter
  // case, so "ac" comes back unchanged, as does "AB100X", which starts no entry.
  EXPECT_EQ(u"AC200", app_.MatchControlCode(u"AC"));
  EXPECT_EQ(u"ac", app_.MatchControlCode(u"ac"));
  EXPECT_EQ(u"AB100X", app_.MatchControlCode(u"AB100X"));

  auto staff = [](std::string name, std::string account, std::string messengerId) {
    StaffEntry entry;
    entry.mcname = std::move(name);
    entry.mcaccount = std::move(account);
    entry.cmsn = std::move(messengerId);
    return entry;
  };
  app_.staff = {staff(Gbk(u"张三"), "zhang", "wx-1"), staff(Gbk(u"李四"), "li", "wx-2")};
  std::string out = "old";
  // With 0 the staff member is found by name, with 1 by account. Searching "zhang" by name fails,
  // gives 0 and empties the output.
  EXPECT_EQ(1, app_.GetStaffMessageId(u"李四", out, 0));
  EXPECT_EQ("wx-2", out);
  EXPECT_EQ(1, app_.GetStaffMessageId(u"zhang", out, 1));
  EXPECT_EQ("wx-1", out);
  EXPECT_EQ(0, app_.GetStaffMessageId(u"zhang", out, 0));
  EXPECT_EQ("", out);
  EXPECT_EQ(1, app_.GetStaffAccount(u"张三", out));
  EXPECT_EQ("zhang", out);
  // The account is found by name only, so the account spelled with a capital Z is not found.
  EXPECT_EQ(0, app_.GetStaffAccount(u"Zhang", out));
}

// A settings file of DATA_SYS is read up to the room given, its text then
// ended by two zero bytes; an empty or missing file is not read.  (No
// login: the server is not asked for a newer copy.)
TEST_F(AppServicesTest, SysFileIsReadUpToItsCapacity) {
  fs::create_directories(folder_ / "DATA_SYS");
  const std::string text = "0123456789AB";
  // The capacity counts the file bytes read; two zero bytes are then added after them. For
  // example, 11 bytes at capacity 10 read "0123456789". An empty or missing file, or a capacity of
  // 0, gives 0 and an empty buffer.
  const struct {
    int fileBytes;  // -1 for no file
    size_t capacity;
    int result;
    std::string read;  // without the two zero bytes
  } cases[] = {
      {10, 10, 1, "0123456789"}, {9, 10, 1, "012345678"}, {11, 10, 1, "0123456789"},
      {12, 10, 1, "0123456789"}, {1, 1, 1, "0"},          {3, 2, 1, "01"},
      {0, 10, 0, ""},            {-1, 10, 0, ""},         {5, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileBytes) + " bytes, capacity " + std::to_string(c.capacity));
    const fs::path file = folder_ / "DATA_SYS" / "Bag_Fill.txt";
    fs::remove(file);
    if (c.fileBytes >= 0) std::ofstream(file, std::ios::binary) << text.substr(0, c.fileBytes);
    std::string buffer = "old";
    EXPECT_EQ(c.result, app_.ReadSysFile("Bag_Fill.txt", 255, Gbk(u"系统配置"), buffer, c.capacity));
    EXPECT_EQ(c.result == 1 ? c.read + std::string(2, '\0') : std::string(), buffer);
  }
}

TEST_F(AppServicesTest, EditPeriodBoundary) {
  using namespace std::chrono;
  auto now = floor<seconds>(system_clock::now());
  // Exactly 60 days old is still inside the period. One second older is outside, and a time after
  // now is inside.
  EXPECT_TRUE(app_.IsWithinEditPeriod(now - hours(24 * 60), now));
  EXPECT_FALSE(app_.IsWithinEditPeriod(now - hours(24 * 60) - seconds(1), now));
  EXPECT_TRUE(app_.IsWithinEditPeriod(now + hours(1), now));
}

TEST_F(AppServicesTest, WebContextAndSmallServices) {
  ASSERT_EQ(1, app_.AllocWebBuffer());
  char* buffer = app_.WebBuffer();
  // A second allocation keeps the buffer already made and still reports 1.
  EXPECT_EQ(1, app_.AllocWebBuffer());
  EXPECT_EQ(buffer, app_.WebBuffer());
  HttpRequest& request = *app_.WebRequest();
  EXPECT_EQ(80, request.port);
  EXPECT_EQ(8096000, request.responseCapacity);
  // 600,000 ms is a ten-minute receive timeout.
  EXPECT_EQ(600000, request.receiveTimeoutMs);
  ASSERT_NE(nullptr, request.cookieJar);
  *request.cookieJar = "a=1";
  request.host = "example.test";
  // The first reset keeps the cookie jar and host while setting post and port. The second, with
  // zeros, empties both.
  app_.ResetWebContext(buffer, 1, 0, 8080, 1);
  EXPECT_EQ("a=1", *request.cookieJar);
  EXPECT_EQ("example.test", request.host);
  EXPECT_EQ(1, request.post);
  EXPECT_EQ(8080, request.port);
  app_.ResetWebContext(buffer, 0, 0, 80, 0);
  EXPECT_EQ("", *request.cookieJar);
  EXPECT_EQ("", request.host);

  EXPECT_EQ(u"", CBrantleClientApp::ExternalTextStub(u"anything"));
  // 10 kg is 22.046226 lb.
  EXPECT_NEAR(22.046226, KilogramsToPounds(10), 1e-6);
  // Without a setClipboardText hook nothing is copied and the result is 0.
  EXPECT_EQ(0, app_.CopyToClipboard(u"x"));
  app_.hooks.setClipboardText = [](const std::u16string& t) { return t == u"x" ? 1 : 0; };
  EXPECT_EQ(1, app_.CopyToClipboard(u"x"));
  EXPECT_FALSE(app_.GetDesktopPath().empty());
}

}  // namespace
