#include "office/FileUrl.h"

#include <gtest/gtest.h>

#include <filesystem>

// Every byte that a URL reads as something else, or that is not ASCII, is
// encoded; letters, digits, "-", ".", "_", "~" and the "/" between names
// are kept.
TEST(FileUrlTest, EncodesEveryByteOutsideTheUnreservedSet) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/home/depot/OfficeProfile", "file:///home/depot/OfficeProfile"},
      {"/tmp/desk one/OfficeProfile", "file:///tmp/desk%20one/OfficeProfile"},
      {"/tmp/desk#2/OfficeProfile", "file:///tmp/desk%232/OfficeProfile"},
      {"/tmp/desk%41/OfficeProfile", "file:///tmp/desk%2541/OfficeProfile"},
      {"/tmp/货站 一/OfficeProfile", "file:///tmp/%E8%B4%A7%E7%AB%99%20%E4%B8%80/OfficeProfile"},
      {"/tmp/a'b\"c/p", "file:///tmp/a%27b%22c/p"},
      {"/tmp/a?b;c=d&e+f,g@h:i/p", "file:///tmp/a%3Fb%3Bc%3Dd%26e%2Bf%2Cg%40h%3Ai/p"},
      {"/tmp/[x]{y}(z)!$*\\|^`/p", "file:///tmp/%5Bx%5D%7By%7D%28z%29%21%24%2A%5C%7C%5E%60/p"},
      {"/tmp/tab\there/p", "file:///tmp/tab%09here/p"},
      {"/tmp/keep-._~AZaz09/p", "file:///tmp/keep-._~AZaz09/p"},
      {"/tmp/x/../y/./p/", "file:///tmp/y/p/"},
      {"/tmp/\xff\x80/p", "file:///tmp/%FF%80/p"},
  };
  // Streaming the path into the failure message names the failing case, since every case shares
  // one assertion.
  for (const auto& c : cases) EXPECT_EQ(FileUrl(c.path), c.url) << c.path;
}

TEST(FileUrlTest, RelativePathsStartAtTheCurrentFolder) {
  // The expected prefix comes from FileUrl itself on the current folder, so the test holds
  // wherever it runs, whatever that folder's name needs encoded.
  const std::string here = FileUrl(std::filesystem::current_path());
  EXPECT_EQ(FileUrl("OfficeProfile"), here + "/OfficeProfile");
  // The blank is encoded after joining, e.g. "a b" gives here + "/a%20b".
  EXPECT_EQ(FileUrl("a b"), here + "/a%20b");
}
