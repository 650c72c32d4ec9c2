#pragma once
// The print command (Ctrl+P, the framework's 57607, which no menu item
// carries) on the main view's pages: only the pages with a print of their
// own take it; on the others it tells where the page prints.

#include <string>

class CLanguageTable;
struct ViewPageFlags;

// Whether page `pageIndex` prints on the print command: the quick entry
// (0), the record check (2) and the streamlined entry (15).
bool PagePrintsOnFilePrint(int pageIndex);

// What the print command tells on a page without a print of its own: the
// Print menu's commands the page enables, one a line as the menu shows them
// ("Print ▸ Print invoice"), or that the page prints nothing.
std::u16string FilePrintElsewhereText(const ViewPageFlags& page, const CLanguageTable& language);
