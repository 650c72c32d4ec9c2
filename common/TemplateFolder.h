#pragma once
// Where an empty import template the operator asked for is written: the
// desktop folder when it names a folder that exists, else the program
// folder's DATA_TEMP (made when missing).  The one rule of every page that
// writes such a template (the directory page and the two batch import
// pages), so a machine without a desktop folder gets its template where the
// message says it is.

#include <string>
#include <string_view>

// `desktop` as the application gives it (empty when none is known);
// `programFolder` the program folder (a trailing "/" or none).  The folder
// without a trailing "/".
std::u16string TemplateFolder(std::u16string_view desktop, std::u16string_view programFolder);
