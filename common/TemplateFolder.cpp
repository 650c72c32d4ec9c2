#include "common/TemplateFolder.h"

#include <filesystem>
#include <system_error>

std::u16string TemplateFolder(std::u16string_view desktop, std::u16string_view programFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::u16string folder(desktop);
  while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  if (!folder.empty() && fs::is_directory(fs::path(folder), ec)) return folder;
  folder = programFolder;
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  folder += u"DATA_TEMP";
  // A folder that cannot be made is left to the write, which says why.
  fs::create_directories(fs::path(folder), ec);
  return folder;
}
