/*
 * Turns a path into a file URL by making it absolute, normalising it, and percent-encoding each
 * byte that is not a letter, digit, "-", ".", "_", "~" or "/".
 */
#include "office/FileUrl.h"

#include <system_error>

std::string FileUrl(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // If the path cannot be made absolute, it is used as given, so a relative path stays relative.
  if (ec) absolute = path;
  const std::string bytes = absolute.lexically_normal().string();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // At worst every byte becomes three characters.
  url.reserve(url.size() + bytes.size() * 3);
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~' || c == '/';
    if (unreserved) {
      url.push_back(ch);
    } else {
      url.push_back('%');
      // A blank (0x20) gives high nibble 2 and low nibble 0, so it becomes "%20".
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 0x0F]);
    }
  }
  return url;
}
