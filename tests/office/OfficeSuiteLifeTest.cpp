// The suite's own life: a suite that dies in the middle of a job, a program
// that ends with its suite running, a suite that is not installed.  Each case
// runs in a process of its own and starts (or fails to start) its own suite.

#include <signal.h>

#include <gtest/gtest.h>

#include "OfficeTestEnv.h"
#include "office/ExcelSession.h"
#include "office/OfficeSuite.h"
#include "platform/MessageBox.h"
#include "common/TextCodec.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace officetest;

namespace {

::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new OfficeEnvironment);

TEST(OfficeSuiteTest, SuiteDyingInTheMiddleOfAJob) {
  fs::path folder = TestFolder();
  fs::path out = folder / "dying.xls";
  {
    CExcelSession s;
    ASSERT_EQ(s.CreateWorkbook(u"S", out.u16string(), {}, false), 1);
    s.SetCellText(1, 1, u"lost");
    long pid = office::OfficeSuiteProcessId();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGKILL), 0);
    EXPECT_EQ(s.CellText(1, 1), "");
    EXPECT_EQ(s.LastError(), Text(20035));
    EXPECT_EQ(s.SaveAndClose(), 0);
    EXPECT_EQ(s.LastError(), Text(20035));
  }
  EXPECT_TRUE(FolderNames(folder).empty());
  // The next use starts the suite again.
  CExcelSession s;
  ASSERT_EQ(s.CreateWorkbook(u"S", out.u16string(), {}, false), 1);
  s.SetCellText(1, 1, u"again");
  EXPECT_EQ(s.SaveAndClose(), 1);
}

// A program that ends while its suite still runs (no shut-down of its own)
// exits normally and takes the suite with it.
void RemoveRootAtExit() {
  std::error_code ec;
  fs::remove_all(Root(), ec);
}

TEST(OfficeSuiteTest, ProgramEndingWithTheSuiteRunningEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto pidFile = [](long parent) {
    return fs::temp_directory_path() / ("brantle-office-exit-" + std::to_string(parent) + ".pid");
  };
  EXPECT_EXIT(
      {
        // In the child: this runs after the suite's own exit handler.
        std::atexit(RemoveRootAtExit);
        if (!office::DetectOfficeSuite()) std::exit(2);
        WriteFile(pidFile(getppid()), std::to_string(office::OfficeSuiteProcessId()));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const fs::path file = pidFile(getpid());
  const std::string pid = ReadFile(file);
  fs::remove(file);
  ASSERT_FALSE(pid.empty());
  EXPECT_TRUE(ProcessGone(std::stol(pid)));
}

TEST(OfficeSuiteTest, SuiteNotInstalled) {
  fs::path folder = TestFolder();
  fs::path existing = MakeTemplate(folder);
  office::ShutdownOfficeSuite();
  office::SetOfficeProgram((folder / "no-office" / "soffice.bin").string());
  platform::RecordingMessageBoxService boxes;
  platform::ScopedMessageBoxService scope(&boxes);

  EXPECT_FALSE(office::DetectOfficeSuite());
  EXPECT_EQ(office::ExcelOpenFileFilter(), u"Excel file (*.xls)|*.xls|");
  const std::u16string notStarted =
      Text(20035) + u"\r\noffice program not found: " + U16((folder / "no-office" / "soffice.bin").string());
  {
    CExcelSession s;
    EXPECT_EQ(s.CreateWorkbook(u"S", (folder / "a.xls").u16string(), {}, false), 0);
    EXPECT_EQ(s.LastError(), notStarted);
  }
  {
    CExcelSession s;
    EXPECT_EQ(s.CreateFromTemplateData(u"S", (folder / "b.xls").u16string(), nullptr, 0, false),
              0);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), notStarted);
  }
  {
    CExcelSession s;
    EXPECT_EQ(s.OpenForReading(existing.u16string()), 0);
    EXPECT_EQ(s.LastError(), notStarted);
  }
  office::SetOfficeProgram({});
  EXPECT_TRUE(office::DetectOfficeSuite());
}

// A profile folder that cannot be made (a file holds its name, or the folder
// above it is missing) is said with the folder and the system's reason; the
// missing folder above is not made.
TEST(OfficeSuiteTest, ProfileFolderThatCannotBeMade) {
  const fs::path folder = TestFolder();
  WriteFile(folder / "taken", "a file");
  struct Case {
    fs::path profile;
    const char16_t* reason;
  } cases[] = {
      {folder / "taken", u" (File exists)"},
      {folder / "missing" / "OfficeProfile", u" (No such file or directory)"},
  };
  for (const Case& c : cases) {
    office::ShutdownOfficeSuite();
    office::SetOfficeProfileFolder(c.profile.string());
    CExcelSession s;
    EXPECT_EQ(s.CreateWorkbook(u"S", (folder / "a.xls").u16string(), {}, false), 0);
    EXPECT_EQ(s.LastError(), Text(20035) + u"\r\n" +
                                 AppLanguage().TextWithString(20948, U16(c.profile.string())) +
                                 c.reason);
  }
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"taken"});
  EXPECT_EQ(ReadFile(folder / "taken"), "a file");
  office::SetOfficeProfileFolder((Root() / "profile").string());
}

// The suite started on a profile in program folders whose names a URL reads
// as something else (a blank, "#", "%41", Chinese characters with a blank):
// the workbook is stored, the profile is made in that very folder, the file
// beside it stays, and nothing else appears anywhere (no "SafeMode" folder
// the suite's safe mode moves files into, no "deskA" that "%41" would name).
TEST(OfficeSuiteTest, ProfileInAProgramFolderOfAnyName) {
  const fs::path base = TestFolder();
  const std::vector<std::string> names = {"desk one", "desk#2", "desk%41", "货站 一号"};
  for (const std::string& name : names) {
    const fs::path program = base / name;
    fs::create_directories(program);
    WriteFile(program / "marker.txt", name);
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path program = base / name;
    office::ShutdownOfficeSuite();
    office::SetOfficeProfileFolder((program / "OfficeProfile").string());
    const fs::path book = program / "book.xls";
    {
      CExcelSession s;
      ASSERT_EQ(s.CreateWorkbook(u"S", U16(book.string()), {}, false), 1)
          << Utf8FromWide(s.LastError());
      s.SetCellText(1, 1, U16(name));
      ASSERT_EQ(s.SaveAndClose(), 1) << Utf8FromWide(s.LastError());
    }
    EXPECT_EQ(WorkbookCells(book), std::vector<std::string>{"A1\t" + name});
    EXPECT_TRUE(fs::is_directory(program / "OfficeProfile" / "user"));
    EXPECT_EQ(FolderNames(program), (std::vector<std::string>{"OfficeProfile", "book.xls", "marker.txt"}));
    EXPECT_EQ(ReadFile(program / "marker.txt"), name);
  }
  office::ShutdownOfficeSuite();
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(FolderNames(base), sorted);
  std::vector<std::string> strays;
  for (auto it = fs::recursive_directory_iterator(Root()); it != fs::recursive_directory_iterator(); ++it) {
    const std::string n = it->path().filename().string();
    if (n == "SafeMode" || n == "deskA" || n == "desk") strays.push_back(it->path().string());
  }
  EXPECT_TRUE(strays.empty()) << strays.front();
  office::SetOfficeProfileFolder((Root() / "profile").string());
}

}  // namespace
