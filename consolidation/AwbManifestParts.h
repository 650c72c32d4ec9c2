#pragma once
// What the manifest export's stages share, and nothing else uses: the text
// helpers of its values and the query stage the run calls.  The stages:
// AwbManifestQuery.cpp (the statements, their pages and the reading of the
// rows), AwbManifest.cpp (the settings, the derived and per-row values, the
// header texts and the run of an export) and AwbManifestWriter.cpp (the
// sheet writer).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "consolidation/AwbManifest.h"

namespace manifest::detail {

std::string Format(const char* format, ...);
std::u16string Ascii(std::string_view text);
std::u16string F16(const char* format, ...);
// The first occurrence of the pattern replaced.
void Replace(std::string& text, std::string_view pattern, std::string_view with);
std::u16string Cut(std::u16string text, size_t n);
// a-z as A-Z when `on`.
std::u16string Upper(std::u16string text, bool on);
std::u16string Trimmed(std::u16string text);
// Line feeds as blanks (carriage returns dropped) when `on`.
std::u16string Blanks(std::u16string text, bool on);
std::u16string ReplaceAll(std::u16string text, std::u16string_view pattern,
                          std::u16string_view with);
// The integer at the start of a text (digits after an optional sign).
int32_t LeadingInt(std::u16string_view text);
// Length, width and height from the start of a.clwh and after its first
// and second "*" (a missing part stays 0).
void DimensionsOf(std::u16string_view lwh, int32_t dims[3]);
// Today in the strftime format.
std::u16string TodayText(const char* format);
// A language text of the services ("" without them).
std::u16string TextOf(const ManifestServices& sv, int32_t id);

// The query stage.  Every row of both item tables, page by page, in the
// manifest's order; false (the operator told) when a table's rows did not
// all arrive: no manifest is written from part of them.
bool QueryRows(const ManifestForm& f, const ManifestSettings& s, bool filter,
               const std::u16string& special, const ManifestServices& sv, ExportOutcome& out,
               std::vector<ManifestRow>& rows);
// The goods lines of the goods-across layout, page by page; false (told)
// when they did not all arrive.
bool QueryGoodsLines(const ManifestForm& f, bool filter, const std::u16string& special,
                     const ManifestServices& sv, ExportOutcome& out, std::vector<GoodsLine>& goods);

}  // namespace manifest::detail
