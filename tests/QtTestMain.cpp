// main of the widget test programs: one QApplication on the offscreen
// platform, with HOME and XDG_RUNTIME_DIR in a temporary folder so that Qt
// writes nothing into the real home.  Numbers in C functions keep the point
// under any desktop locale, as in the client.  A test that ends with keys
// its waits kept still undelivered fails the program: it checked before the
// program's posted work was done, and those keys would reach the next test.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "platform/NumericLocale.h"
#include "platform/QtWaitForWork.h"
#include "tests/QtTestSupport.h"

namespace {

class NothingKeptAtTheEnd : public ::testing::EmptyTestEventListener {
 public:
  bool failed = false;

  void OnTestEnd(const ::testing::TestInfo& test) override {
    const int kept = platform::KeptKeyCount();
    if (kept == 0) return;
    failed = true;
    std::cerr << "[  KEPT    ] " << test.test_suite_name() << "." << test.name() << " ended with " << kept
              << " kept key event(s) not yet delivered\n";
    // Delivered here, so that they do not reach the next test's window.
    testsupport::WaitUntil([] { return platform::KeptKeyCount() == 0; });
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "brantle-qt-XXXXXX").string();
  const char* folder = mkdtemp(pattern.data());
  if (folder != nullptr) {
    std::filesystem::create_directories(std::filesystem::path(folder) / "run");
    std::filesystem::permissions(std::filesystem::path(folder) / "run",
                                 std::filesystem::perms::owner_all);
    setenv("HOME", folder, 1);
    setenv("XDG_RUNTIME_DIR", (std::string(folder) + "/run").c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int result = 0;
  {
    QApplication app(argc, argv);
    platform::KeepCNumericLocale();
    ::testing::InitGoogleTest(&argc, argv);
    auto* kept = new NothingKeptAtTheEnd;  // owned by the listener list
    ::testing::UnitTest::GetInstance()->listeners().Append(kept);
    result = RUN_ALL_TESTS();
    if (kept->failed && result == 0) result = 1;
  }
  if (folder != nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return result;
}
