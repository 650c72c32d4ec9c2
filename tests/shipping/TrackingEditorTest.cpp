// The tracking editor's statements, proposed positions, save checks and
// the reading of each write's result, against a link that records what is
// sent and answers what the case prepares.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "platform/MessageBox.h"
#include "server/PagedList.h"
#include "shipping/TrackingEditor.h"
#include "shipping/TrackingEditorDlg.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "ui/RequestFailure.h"

namespace {

class FakeTrackingLink : public TrackingEditorLink {
 public:
  int Query(std::string_view sql, std::span<const uint32_t>, std::string& reply) override {
    queries.emplace_back(sql);
    return Answer(reply);
  }
  int Execute(std::string_view sql, std::span<const uint32_t>, std::string& reply) override {
    executed.emplace_back(sql);
    return Answer(reply);
  }
  std::string UserName() override { return "O'Neil"; }

  int Answer(std::string& reply) {
    if (answers.empty()) {
      reply.clear();
      return 0;
    }
    reply = answers.front();
    answers.pop_front();
    return static_cast<int>(reply.size());
  }
  std::deque<std::string> answers;
  std::vector<std::string> queries, executed;
};

TrackingLine At(int npos) {
  TrackingLine line;
  line.npos = npos;
  return line;
}

TEST(TrackingEditorPositions, NextPosition) {
  struct Case {
    std::vector<int> positions;
    int next;
  };
  const Case cases[] = {
      {{}, 5},           {{5, 10, 150}, 15}, {{97}, 99},   {{96}, 99},
      {{100, 150}, 5},   {{3}, 8},           {{0}, 5},     {{10, 200, 255}, 15},
  };
  for (const Case& c : cases) {
    std::vector<TrackingLine> lines;
    for (int p : c.positions) lines.push_back(At(p));
    EXPECT_EQ(c.next, NextTrackingPosition(lines)) << c.positions.size();
  }
}

TEST(TrackingEditorChecks, SaveRefusals) {
  struct Case {
    const char16_t* date;
    const char16_t* detail;
    const char16_t* position;
    bool newLine;
    int message;
  };
  const Case cases[] = {
      {u"2024-03-01 10:00", u"arrived", u"5", true, 0},
      {u"", u"arrived", u"5", true, 310040},
      {u"2024-03-01 10:00", u"  ", u"5", true, 310041},
      {u"2024-03-01 10:00", u"arrived", u"256", false, 310042},
      {u"2024-03-01 10:00", u"arrived", u"255", false, 0},
      {u"2024-03-01 10:00", u"arrived", u"120", true, 310042},
      {u"2024-03-01 10:00", u"arrived", u"120", false, 0},
      {u"2024-03-01 10:00", u"arrived", u"200", true, 0},
      {u"2024-03-01 10:00", u"arrived", u"-5", false, 310042},
      {u"2024-03-01 10:00", u"arrived", u"", true, 310042},
      {u"2024-03-01 10:00", u"arrived", u"5x", true, 310042},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.message, CheckTrackingLine(c.date, c.detail, c.position, c.newLine))
        << Utf8FromWide(c.position);
}

TEST(TrackingEditorStatements, Texts) {
  EXPECT_EQ("{?=CALL brantle.dbo.cp_check_detail_en_add(7,15,'2024-03-01 10:00','A''B','x','O''Neil','')}",
            BuildTrackingLineSave(u"_en", 7, 0, 15, u"2024-03-01 10:00", u" A'B ", u"x", "O'Neil"));
  EXPECT_EQ("{?=CALL brantle.dbo.cp_check_detail_mod(7,3,120,'d','','x','u','')}",
            BuildTrackingLineSave(u"", 7, 3, 120, u"d", u"", u"x", "u"));
  EXPECT_EQ("{?=CALL brantle.dbo.cp_check_detail_del(7,3)}", BuildTrackingLineDelete(u"", 7, 3));
  // The status index goes in twice; a bad date becomes 1900.01.01.
  EXPECT_EQ("{?=CALL brantle.dbo.cp_check_info_en_set(7,4,'it''s','Li','1900.01.01',4)}",
            BuildTrackingInfoSet(u"_en", 7, 4, u"it's", u"Li", u"bad"));
  EXPECT_EQ("SELECT wpos,npos,cdate,cplace,cinfo FROM brantle.dbo.check_detail_en WHERE irid=7 ORDER BY npos,wpos",
            BuildTrackingLinesQuery(u"_en", 7));
  EXPECT_EQ("SELECT cinfo FROM brantle.dbo.check_info WHERE irid=7", BuildTrackingHeaderQuery(u"", 7));
}

class TrackingEditorResults : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00")); }
};

// A write is done only when the server answered it with a result of 0 or
// more; otherwise the operator gets the server's own words.
TEST_F(TrackingEditorResults, WriteOutcomes) {
  struct Case {
    int sent;
    const char* reply;
    bool ok;
    std::u16string error;
  };
  CLanguageTable& lang = AppLanguage();
  const Case cases[] = {
      {40, R"({"ReturnValue":1,"iTotal":1,"bEnd":true,"List":[{"0":3}]})", true, u""},
      {40, R"({"ReturnValue":1,"iTotal":1,"bEnd":true,"List":[{"0":0}]})", true, u""},
      {40, R"({"ReturnValue":1,"iTotal":1,"bEnd":true,"List":[{"0":-2}]})", false, lang.Text(22311)},
      {40, R"({"ReturnValue":1,"iTotal":1,"bEnd":true,"List":[{"0":-9}]})", false,
       lang.TextWithNumber(22313, -9)},
      {40, R"({"ReturnValue":-406,"cError":"disk full"})", false,
       lang.TextWithNumber(20023, -406) + u"\r\ndisk full"},
      {40, R"({"ReturnValue":1,"iTotal":0,"bEnd":true})", false, lang.TextWithNumber(20023, 1)},
      {-7, "", false, lang.TextWithNumber(20023, -7)},
  };
  for (const Case& c : cases) {
    const TrackingWriteResult r = ReadTrackingWriteResult(c.sent, c.reply);
    EXPECT_EQ(c.ok, r.ok) << c.reply;
    EXPECT_EQ(Utf8FromWide(c.error), Utf8FromWide(r.error)) << c.reply;
  }
}

// A refused save sends nothing; a failed save keeps the line for another
// try and reloads nothing.
TEST_F(TrackingEditorResults, RefusedAndFailedSaves) {
  FakeTrackingLink link;
  CTrackingEditor editor(link);
  editor.canEdit = true;
  editor.irid = 7;
  editor.contentRead = true;
  editor.date = u"2024-03-01 10:00";
  editor.detail = u"arrived";
  editor.position = u"-1";
  int refusal = 0;
  EXPECT_FALSE(editor.SaveLine(refusal).ok);
  EXPECT_EQ(310042, refusal);
  EXPECT_TRUE(link.executed.empty());

  editor.position = u"12";
  link.answers.push_back(R"({"ReturnValue":-406,"cError":"locked"})");
  const TrackingWriteResult r = editor.SaveLine(refusal);
  EXPECT_EQ(0, refusal);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(std::u16string::npos, r.error.find(u"locked"));
  ASSERT_EQ(1u, link.executed.size());
  EXPECT_EQ("{?=CALL brantle.dbo.cp_check_detail_add(7,12,'2024-03-01 10:00','','arrived','O''Neil','')}",
            link.executed[0]);
  EXPECT_TRUE(link.queries.empty());
  EXPECT_EQ(u"arrived", editor.detail);
}

// Reloading reads status, delivery date (dashes become dots for a set
// date), the header and the lines, and proposes the next position.
TEST_F(TrackingEditorResults, ReloadReadsStatusHeaderAndLines) {
  FakeTrackingLink link;
  CTrackingEditor editor(link);
  editor.canEdit = true;
  editor.showTrackingWeight = true;
  editor.now = [](const char*) { return std::u16string(u"2024-05-01 08:00"); };
  link.answers = {
      R"({"ReturnValue":1,"iTotal":1,"List":[{"0":3,"1":"2024-03-09 14:30:00","2":"Li","3":"T9","4":2.6}]})",
      R"({"ReturnValue":1,"iTotal":1,"List":[{"0":"Flight CA983"}]})",
      R"({"ReturnValue":1,"iTotal":2,"List":[{"0":1,"1":5,"2":"d1","3":"p1","4":"x1"},{"0":2,"1":97,"2":"d2","3":"p2","4":"x2"}]})",
  };
  ASSERT_TRUE(editor.Open(7, u"BR1"));
  EXPECT_EQ(3, editor.state);
  EXPECT_EQ(u"2024.03.09 14:30:00", editor.deliveryDate);
  EXPECT_EQ(u"Li", editor.signedBy);
  EXPECT_EQ(u"Flight CA983", editor.header);
  ASSERT_EQ(2u, editor.lines.size());
  EXPECT_EQ(u"99", editor.position);
  EXPECT_EQ(u"2024-05-01 08:00", editor.date);
  EXPECT_NE(std::u16string::npos, editor.numberText.find(u"T9"));
  EXPECT_NE(std::u16string::npos, editor.numberText.find(u"2.600"));
  EXPECT_TRUE(editor.saveEnabled);
  EXPECT_FALSE(editor.deleteEnabled);

  editor.PickLine(1);
  EXPECT_EQ(2, editor.wpos);
  EXPECT_FALSE(editor.newLine);
  EXPECT_TRUE(editor.deleteEnabled);
  EXPECT_TRUE(editor.positionEnabled);

  // A waybill the server does not return.
  link.answers = {R"({"ReturnValue":1,"iTotal":0,"bEnd":true})"};
  EXPECT_FALSE(editor.Open(8, u"BR2"));
}

// Replies of waybill 7 (status 3, a header, one line) and of waybill 8.
constexpr const char* kStatus7 =
    R"({"ReturnValue":1,"iTotal":1,"List":[{"0":3,"1":"2024-03-09 14:30:00","2":"Li","3":"","4":0}]})";
constexpr const char* kHeader7 = R"({"ReturnValue":1,"iTotal":1,"List":[{"0":"Flight CA983"}]})";
constexpr const char* kLines7 =
    R"({"ReturnValue":1,"iTotal":1,"List":[{"0":1,"1":5,"2":"d1","3":"p1","4":"x1"}]})";
constexpr const char* kStatus8 =
    R"({"ReturnValue":1,"iTotal":1,"List":[{"0":6,"1":"1900-01-01 00:00:00","2":"","3":"","4":0}]})";
constexpr const char* kNoRows = R"({"ReturnValue":1,"iTotal":0,"bEnd":true})";
constexpr const char* kRefused = R"({"ReturnValue":-406,"cError":"timeout"})";
constexpr const char* kWritten = R"({"ReturnValue":1,"iTotal":1,"List":[{"0":2}]})";
constexpr const char* kSubmit7 =
    "{?=CALL brantle.dbo.cp_check_info_set(7,3,'Flight CA983','Li','2024.03.09 14:30:00',3)}";

class TrackingEditorReads : public TrackingEditorResults {
 protected:
  void SetUp() override {
    TrackingEditorResults::SetUp();
    editor_.canEdit = true;
    editor_.now = [](const char*) { return std::u16string(u"2024-05-01 08:00"); };
    link_.answers = {kStatus7, kHeader7, kLines7};
    ASSERT_TRUE(editor_.Open(7, u"BR1"));
    link_.queries.clear();
  }
  // Waybill 7 is still the one shown, and Submit writes what was read of it.
  void ExpectWaybill7Kept() {
    EXPECT_EQ(7, editor_.irid);
    EXPECT_EQ(u"BR1\r\n", editor_.numberText);
    EXPECT_TRUE(editor_.chinese);
    EXPECT_EQ(3, editor_.state);
    EXPECT_EQ(u"Flight CA983", editor_.header);
    ASSERT_EQ(1u, editor_.lines.size());
    EXPECT_EQ(u"x1", editor_.lines[0].detail);
    EXPECT_TRUE(editor_.contentRead);
    link_.answers = {kWritten};
    EXPECT_TRUE(editor_.Submit().ok);
    ASSERT_EQ(1u, link_.executed.size());
    EXPECT_EQ(kSubmit7, link_.executed[0]);
  }
  FakeTrackingLink link_;
  CTrackingEditor editor_{link_};
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
};

// Another waybill that cannot be read, in any of its three requests, leaves
// the waybill shown with its id, number and content, and says why.
TEST_F(TrackingEditorReads, AFailedOpenKeepsTheWaybillShown) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;  // "" : no answer
    std::u16string failure;
  };
  const Case cases[] = {
      {"no status answer", {}, RequestFailureText(0, "")},
      {"no such waybill", {kNoRows}, AppLanguage().Text(20005)},
      {"status refused", {kRefused}, RequestFailureText(40, kRefused)},
      {"header not answered", {kStatus8, ""}, RequestFailureText(0, "")},
      {"header refused", {kStatus8, kRefused}, RequestFailureText(40, kRefused)},
      {"lines refused", {kStatus8, kNoRows, kRefused}, RequestFailureText(40, kRefused)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link_.answers.assign(c.answers.begin(), c.answers.end());
    link_.executed.clear();
    EXPECT_FALSE(editor_.Open(8, u"BR2"));
    EXPECT_EQ(Utf8FromWide(c.failure), Utf8FromWide(editor_.readFailure));
    ASSERT_FALSE(editor_.readFailure.empty());
    ExpectWaybill7Kept();
  }
}

// Lines the server gives in two replies are read whole, the second asked
// for after the last line's position and id; a reply that says more remain
// and brings no line after it cuts the list: said, and the waybill shown
// stays (nothing is written from the lines read in part).
TEST_F(TrackingEditorReads, LinesAcrossRepliesComeWholeAndACutListIsSaid) {
  constexpr const char* kFirst =
      R"({"ReturnValue":1,"iTotal":2,"bEnd":false,"List":[{"0":4,"1":1,"2":"d1","3":"p1","4":"x1"},)"
      R"({"0":2,"1":5,"2":"d2","3":"p2","4":"x2"}]})";
  constexpr const char* kSecond =
      R"({"ReturnValue":1,"iTotal":1,"bEnd":true,"List":[{"0":9,"1":5,"2":"d3","3":"p3","4":"x3"}]})";
  link_.answers = {kStatus8, kNoRows, kFirst, R"({"ReturnValue":1,"iTotal":0,"bEnd":false,"List":[]})"};
  EXPECT_FALSE(editor_.Open(8, u"BR2"));
  EXPECT_EQ(Utf8FromWide(AppLanguage().TextWithNumber(kListIncompleteText, 2)), Utf8FromWide(editor_.readFailure));
  ExpectWaybill7Kept();

  link_.queries.clear();
  link_.answers = {kStatus8, kNoRows, kFirst, kSecond};
  ASSERT_TRUE(editor_.Open(8, u"BR2"));
  ASSERT_EQ(4u, link_.queries.size());
  EXPECT_EQ("SELECT wpos,npos,cdate,cplace,cinfo FROM brantle.dbo.check_detail WHERE irid=8 "
            "AND (npos>5 OR (npos=5 AND wpos>2)) ORDER BY npos,wpos",
            link_.queries[3]);
  std::vector<std::u16string> details;
  for (const TrackingLine& line : editor_.lines) details.push_back(line.detail);
  EXPECT_EQ((std::vector<std::u16string>{u"x1", u"x2", u"x3"}), details);
  EXPECT_TRUE(editor_.readFailure.empty());
}

// A language switch whose read fails keeps the language and the content:
// the Chinese header never goes into the English table.
TEST_F(TrackingEditorReads, AFailedLanguageSwitchKeepsTheLanguage) {
  link_.answers = {kStatus7, kRefused};
  EXPECT_FALSE(editor_.SwitchLanguage());
  ASSERT_EQ(2u, link_.queries.size());
  EXPECT_EQ("SELECT cinfo FROM brantle.dbo.check_info_en WHERE irid=7", link_.queries[1]);
  EXPECT_EQ(Utf8FromWide(RequestFailureText(40, kRefused)), Utf8FromWide(editor_.readFailure));
  ExpectWaybill7Kept();

  // A header that the English table does not hold is no header.
  link_.executed.clear();
  link_.answers = {kStatus7, kNoRows, kNoRows};
  EXPECT_TRUE(editor_.SwitchLanguage());
  EXPECT_FALSE(editor_.chinese);
  EXPECT_EQ(u"", editor_.header);
  EXPECT_TRUE(editor_.lines.empty());
  EXPECT_TRUE(editor_.contentRead);
}

// Lines that cannot be read again after a write leave an empty list and
// nothing to write until a read succeeds.
TEST_F(TrackingEditorReads, AFailedReloadStopsTheWritesUntilARead) {
  editor_.detail = u"arrived";
  link_.answers = {kWritten, kRefused};
  int refusal = 0;
  EXPECT_TRUE(editor_.SaveLine(refusal).ok);
  EXPECT_FALSE(editor_.contentRead);
  EXPECT_TRUE(editor_.lines.empty());
  EXPECT_EQ(Utf8FromWide(RequestFailureText(40, kRefused)), Utf8FromWide(editor_.readFailure));
  link_.executed.clear();
  EXPECT_FALSE(editor_.Submit().ok);
  editor_.detail = u"again";
  EXPECT_FALSE(editor_.SaveLine(refusal).ok);
  EXPECT_EQ(0, refusal);
  editor_.wpos = 1;
  EXPECT_FALSE(editor_.DeleteLine().ok);
  EXPECT_TRUE(link_.executed.empty());

  link_.answers = {kStatus7, kHeader7, kLines7};
  ASSERT_TRUE(editor_.Open(7, u"BR1"));
  ExpectWaybill7Kept();
}

// A stored state outside 0-10 is no state: Submit asks for one and sends
// nothing until one is chosen.
TEST_F(TrackingEditorReads, AStateOutsideTheListIsChosenBeforeSubmit) {
  link_.answers = {
      R"({"ReturnValue":1,"iTotal":1,"List":[{"0":12,"1":"","2":"","3":"","4":0}]})", kNoRows,
      kNoRows};
  ASSERT_TRUE(editor_.Open(9, u"BR9"));
  EXPECT_EQ(12, editor_.state);
  const TrackingWriteResult refused = editor_.Submit();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(u"请先选择状态!", refused.error);
  EXPECT_TRUE(link_.executed.empty());
}

// The window: a stored state outside the list shows none and Submit asks
// for one; a waybill that cannot be read leaves the one shown, title and
// all; lines that cannot be read after a save disable every write.
TEST_F(TrackingEditorResults, TheWindowWritesOnlyWhatWasRead) {
  platform::RecordingMessageBoxService boxes;
  platform::ScopedMessageBoxService scope(&boxes);
  auto link = std::make_shared<FakeTrackingLink>();
  CTrackEditDlg dlg(link);
  dlg.SetRights(true, false);
  dlg.Editor().now = [](const char*) { return std::u16string(u"2024-05-01 08:00"); };
  link->answers = {
      R"({"ReturnValue":1,"iTotal":1,"List":[{"0":12,"1":"","2":"","3":"","4":0}]})", kNoRows,
      kLines7};
  dlg.Open(9, u"BR9 caption", u"BR9");
  const QString title = dlg.windowTitle();
  EXPECT_EQ(-1, dlg.statusBox->currentIndex());
  EXPECT_EQ(1, dlg.lineList->topLevelItemCount());
  ASSERT_TRUE(dlg.submitButton->isEnabled());
  QTest::mouseClick(dlg.submitButton, Qt::LeftButton);
  EXPECT_EQ(u"请先选择状态!", boxes.LastText());
  EXPECT_TRUE(link->executed.empty());
  dlg.statusBox->setCurrentIndex(4);
  link->answers = {kWritten};
  QTest::mouseClick(dlg.submitButton, Qt::LeftButton);
  ASSERT_EQ(1u, link->executed.size());
  EXPECT_EQ("{?=CALL brantle.dbo.cp_check_info_set(9,4,'','','1900.01.01',4)}", link->executed[0]);
  EXPECT_EQ(AppLanguage().Text(310043), boxes.LastText());

  boxes.Clear();
  link->answers = {kRefused};
  dlg.Open(8, u"BR8 caption", u"BR8");
  ASSERT_EQ(1u, boxes.Count());
  EXPECT_EQ(Utf8FromWide(RequestFailureText(40, kRefused)), Utf8FromWide(boxes.LastText()));
  EXPECT_EQ(title, dlg.windowTitle());
  EXPECT_EQ(QStringLiteral("BR9\r\n").trimmed(), dlg.numberBox->toPlainText().trimmed());
  EXPECT_EQ(4, dlg.statusBox->currentIndex());
  EXPECT_EQ(9, dlg.Editor().irid);
  EXPECT_TRUE(dlg.submitButton->isEnabled());

  boxes.Clear();
  link->executed.clear();
  dlg.detailBox->setText(QStringLiteral("arrived"));
  link->answers = {kWritten, kRefused};
  QTest::mouseClick(dlg.saveButton, Qt::LeftButton);
  ASSERT_EQ(1u, link->executed.size());
  ASSERT_EQ(1u, boxes.Count());
  EXPECT_EQ(Utf8FromWide(RequestFailureText(40, kRefused)), Utf8FromWide(boxes.LastText()));
  EXPECT_EQ(0, dlg.lineList->topLevelItemCount());
  EXPECT_FALSE(dlg.submitButton->isEnabled());
  EXPECT_FALSE(dlg.saveButton->isEnabled());
  EXPECT_FALSE(dlg.deleteButton->isEnabled());
  QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots");
  EXPECT_TRUE(dlg.grab().toImage().save(
      QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/tracking-editor-read-failed.png")));
}

}  // namespace
