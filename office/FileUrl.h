#pragma once
// The file URL of a local path, as the office suite takes every path it is
// given (the workbooks, pictures and PDF files, and its own profile folder
// on its command line).  Pure function, no office suite needed.

#include <filesystem>
#include <string>

// "file://" followed by the path made absolute (against the current folder)
// and normalised, each of its bytes outside the URL's unreserved characters
// (letters A-Z and a-z, digits, "-", ".", "_", "~") and the "/" between
// names written as "%XX" (upper-case hexadecimal): a blank, "#", "%", "?",
// quote marks and every byte of a non-ASCII name are encoded, so the URL
// names exactly that path and no other ("%41" stays "%41", never "A").
std::string FileUrl(const std::filesystem::path& path);
