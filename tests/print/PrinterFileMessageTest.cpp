// The operator is told of a damaged "printerset_x1.dat" in words, also when
// the language file in use has no text for it.
#include <gtest/gtest.h>

#include <string>

#include "common/LanguageTable.h"
#include "platform/MessageBox.h"
#include "print/TemplatePrinterList.h"
#include "tests/LanguageFiles.h"
#include "tests/TempFolder.h"

namespace {

// Each case below loads a changed language table into the shared AppLanguage(), so this fixture
// restores it when the test ends.
class PrinterFileMessageTest : public testsupport::TempFolderTest {
 protected:
  // Without the rewrite and reload, tests run after this one would still see English texts or the
  // table with the damaged-file text removed.
  void TearDown() override {
    // Later tests of the program find the repository's texts again.
    testsupport::WriteLanguageFile(folder_, "00", testsupport::RepositoryTexts());
    AppLanguage().Load(folder_.string() + "/", "00");
    TempFolderTest::TearDown();
  }
};

TEST_F(PrinterFileMessageTest, ADamagedFileIsNamedInEveryLanguageFile) {
  const testsupport::LanguageTexts repository = testsupport::RepositoryTexts();
  testsupport::LanguageTexts without = repository;
  // With the damaged-file text removed, the third case checks the fallback; its expected text is
  // the Chinese one.
  without.erase(kPrinterFileDamagedText);
  struct Case {
    const char* name;
    const testsupport::LanguageTexts* texts;
    std::string code;
    std::u16string shown;
  };
  const Case cases[] = {
      {"Chinese", &repository, "00", u"打印机关联设置文件 printerset_x1.dat 已损坏，已忽略；请重新设置打印机关联。"},
      {"English", &repository, "01",
       u"The printer association file printerset_x1.dat is damaged and was ignored; please set the printer "
       u"associations again."},
      {"a language file without the text", &without, "00",
       u"打印机关联设置文件 printerset_x1.dat 已损坏，已忽略；请重新设置打印机关联。"},
  };
  // The printer file is written once, with content that cannot be parsed; each case reuses it
  // under a different language table.
  Write(kPrinterFileName, "damaged");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteLanguageFile(folder_, c.code, *c.texts);
    ASSERT_TRUE(AppLanguage().Load(folder_.string() + "/", c.code));
    platform::RecordingMessageBoxService boxes;
    CTemplatePrinterList list;
    EXPECT_EQ(LoadPrinterFile(folder_.string() + "/", {u"BrantlePdf", u"BrantleLabel"}, list, boxes),
              PrinterFileLoad::kDamaged);
    // A damaged file must leave the list empty and raise exactly one message box.
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), c.shown);
  }
}

}  // namespace
