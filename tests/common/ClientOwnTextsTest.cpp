// The client's own language ids read their own texts where the language
// file holds the system's ids only (as the central server's may): each reads
// what the full file gives it, in Chinese and in English, never "???"; a
// system id the file lacks still reads "???".

#include "common/ClientOwnTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "tests/LanguageFiles.h"
#include "tests/TempFolder.h"

namespace {

class ClientOwnTextsTest : public testsupport::TempFolderTest {
 protected:
  // A table loaded from a file of the texts given.
  CLanguageTable Load(const std::string& code, const testsupport::LanguageTexts& texts) {
    testsupport::WriteLanguageFile(folder_, code, texts);
    CLanguageTable table;
    EXPECT_TRUE(table.Load(folder_.string() + "/", code));
    return table;
  }
};

// The texts kept for the own ids are the language files' own.
TEST_F(ClientOwnTextsTest, KeepTheLanguageFilesTexts) {
  const testsupport::LanguageTexts repository = testsupport::RepositoryTexts();
  ASSERT_GT(ClientOwnTexts().size(), 300u);
  for (const ClientOwnText& own : ClientOwnTexts()) {
    SCOPED_TRACE(own.id);
    const auto it = repository.find(own.id);
    ASSERT_NE(repository.end(), it) << "every own id has its texts in the language files";
    EXPECT_EQ(it->second.first, own.chinese);
    EXPECT_EQ(it->second.second, own.english);
  }
}

TEST_F(ClientOwnTextsTest, ReadTheirTextsFromAFileOfTheSystemsIdsOnly) {
  testsupport::LanguageTexts system = testsupport::SystemTexts();
  // One system id missing as well.
  ASSERT_EQ(1u, system.erase(20046));
  for (const char* code : {"00", "01"}) {
    SCOPED_TRACE(code);
    const CLanguageTable full = Load(code, testsupport::RepositoryTexts());
    const CLanguageTable lacking = Load(code, system);
    ASSERT_GT(lacking.EntryCount(), 1000u);
    for (const ClientOwnText& own : ClientOwnTexts()) {
      SCOPED_TRACE(own.id);
      ASSERT_FALSE(lacking.FirstText(own.id).has_value()) << "not in the file";
      EXPECT_EQ(full.Text(own.id), lacking.Text(own.id));
      EXPECT_EQ(full.Text(own.id), lacking.Text(own.id, u"given"));
    }
    EXPECT_EQ(u"???", lacking.Text(20046));
    EXPECT_EQ(u"given", lacking.Text(20046, u"given"));
  }
  // A few as they read.
  const CLanguageTable chinese = Load("00", system);
  EXPECT_EQ(u"没有打开的工作簿。", chinese.Text(20940));
  EXPECT_EQ(u"目的地为空：这票运单既不能计价也不能分拨。仍然保存吗？", chinese.Text(21381));
  EXPECT_EQ(u"清 空", chinese.Text(20041)) << "a system id from the file";
  const CLanguageTable english = Load("01", system);
  EXPECT_EQ(u"No workbook is open.", english.Text(20940));
  EXPECT_EQ(u"Clear", english.Text(20041));
}

// A table that read no file answers an own id as any other id: the caller's
// text, else "??" (the language is not known from a file).
TEST_F(ClientOwnTextsTest, ATableWithoutAFileAnswersThemAsAnyId) {
  CLanguageTable empty;
  EXPECT_FALSE(empty.Load(folder_.string() + "/absent/", "01"));
  EXPECT_EQ(u"??", empty.Text(20940));
  EXPECT_EQ(u"没有选择可用的标签模版。", empty.Text(20940, u"没有选择可用的标签模版。"));
}

}  // namespace
