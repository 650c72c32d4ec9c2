#pragma once
// The filters of the file choosers.  The program states a filter as a text
// "name|patterns|name|patterns||" (patterns separated by ';'); Qt's file
// dialog takes "name (patterns);;name (patterns)" and reads the patterns of
// an entry from the last parenthesised part of its text, split at blanks.

#include <QString>
#include <QStringList>

#include <string_view>

// Each entry as "name (p1 p2)": the entry's patterns, blank-separated, in
// parentheses after its name.  A name that already ends in a parenthesised
// list of patterns ("Excel file (*.xls,*.xlsx)") has that list written the
// way Qt reads it ("Excel file (*.xls *.xlsx)"); any other name keeps its
// text and gets the patterns appended.  The entries end at an empty name.
QStringList QtNameFilters(std::u16string_view filter);
// The same entries joined with ";;", as QFileDialog's static functions take them.
QString QtFileFilter(std::u16string_view filter);
