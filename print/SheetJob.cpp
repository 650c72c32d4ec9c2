/*
 * Drives one workbook of a print job through a CExcelSession. The expected sequence is: construct
 * with the workbook name, call Create, fill cells and pictures with Set, SetText, Picture and
 * Code128, then call Print and/or SaveAndClose. PrintFailed reports the reason the last Print
 * recorded. The destructor closes any session still open, deletes the remembered picture files
 * and, unless the workbook is kept, the workbook too. The free helpers convert between UTF-16
 * names and filesystem paths through QString and build temporary workbook names.
 */
#include "print/SheetJob.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <random>
#include <system_error>

#include "common/SafeFileName.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "print/Code128Bitmap.h"
#include "print/InstalledPrinters.h"
#include "print/PrintContext.h"

// The UTF-16 name becomes UTF-8 text through QString before forming the path; NameOf does the
// reverse.
std::filesystem::path PathOf(std::u16string_view name) {
  return std::filesystem::path(
      QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())).toStdString());
}

std::u16string NameOf(const std::filesystem::path& path) {
  return QString::fromStdString(path.string()).toStdU16String();
}

// The cleaned GBK number goes to UTF-16 and then UTF-8, so it joins paths built by PathOf.
std::string SafeNumber(std::string_view gbkNumber) {
  std::string safe = SafeFileName(gbkNumber);
  return QString::fromStdU16String(WideFromGbk(safe)).toStdString();
}

std::u16string TemporaryWorkbook(const std::string& folder, std::string_view prefix) {
  // Seeded once from the steady clock; later calls continue the same sequence.
  static std::mt19937 random(static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  auto tick = static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
  std::string name = folder;
  if (!name.empty() && name.back() != '/') name.push_back('/');
  // The millisecond tick and a number from 0 to 32767 are joined with no separator: folder "tmp",
  // prefix "W", tick 5000 and random 17 give "tmp/W500017.xls".
  name += std::string(prefix) + std::to_string(tick) + std::to_string(random() % 32768) + ".xls";
  return QString::fromStdString(name).toStdU16String();
}

CSheetJob::CSheetJob(const PrintContext& context, std::u16string workbookFile, bool keepWorkbook)
    : context_(context), workbookFile_(std::move(workbookFile)), keepWorkbook_(keepWorkbook) {}

CSheetJob::~CSheetJob() {
  // The session is closed before any file is removed, so the suite no longer holds the files; the
  // error_code overloads keep the destructor from throwing.
  if (session_) session_->Close();
  session_.reset();
  std::error_code ec;
  for (const auto& file : pictures_) std::filesystem::remove(file, ec);
  if (!keepWorkbook_ && !workbookFile_.empty()) std::filesystem::remove(PathOf(workbookFile_), ec);
}

bool CSheetJob::Create(std::u16string_view sheetName, const std::string& workbookBytes) {
  std::error_code ec;
  // A failure here is ignored; creating the workbook then fails and reports through the session's
  // error.
  std::filesystem::create_directories(PathOf(workbookFile_).parent_path(), ec);
  session_ = std::make_unique<CExcelSession>();
  session_->SetOverwriteQuestion(false);
  if (!session_->CreateFromTemplateData(sheetName, workbookFile_, workbookBytes.data(),
                                        workbookBytes.size(), false)) {
    // A suite that did not start has been said by the session itself.
    std::u16string error = session_->LastError();
    // Clearing the session on failure means the destructor and SaveAndClose see no session.
    session_.reset();
    if (!error.empty()) context_.Message(error);
    return false;
  }
  return true;
}

void CSheetJob::Set(int row, int column, std::u16string_view text) {
  // Rows and columns start at 1; a coordinate below 1 writes nothing.
  if (row < 1 || column < 1) return;
  session_->SetCellInput(row, column, text);
}

void CSheetJob::SetText(int row, int column, std::u16string_view text) {
  if (row < 1 || column < 1) return;
  session_->SetCellText(row, column, text);
}

void CSheetJob::Picture(const std::filesystem::path& file, int column, int row, double width,
                        double height, bool removeAfter) {
  // The file is remembered before the cell check, so a picture that is never placed is still
  // deleted; each path is stored once.
  if (removeAfter && std::find(pictures_.begin(), pictures_.end(), file) == pictures_.end())
    pictures_.push_back(file);
  if (row < 1 || column < 1) return;
  if (context_.pictured) context_.pictured(NameOf(file), column, row, width, height);
  session_->AddPicture(NameOf(file), row, column, width, height, 2, 2);
}

bool CSheetJob::Code128(CCode128Bitmap& bitmap, std::string_view number, int barHeight,
                        bool noText, const char* codeSets, int direction, int size,
                        const std::filesystem::path& file, int column, int row) {
  // The file is written to bitmap.SafePath(file), so that path is the one created, placed and
  // later removed.
  if (!bitmap.Render(number, barHeight, noText, codeSets, direction)) return false;
  // The file the bitmap writes: `file` names it in its folder (DATA_TEMP)
  // with the number already made safe, and nothing in the folder changes.
  const std::filesystem::path written = bitmap.SafePath(file);
  std::error_code ec;
  std::filesystem::create_directories(written.parent_path(), ec);
  if (!bitmap.SaveFile(file)) return false;
  // Directions 1 and 3 fix the height to size; the others fix the width, passing -1 for the other
  // side.
  bool vertical = direction == 1 || direction == 3;
  Picture(written, column, row, vertical ? -1 : size, vertical ? size : -1);
  return true;
}

namespace {
constexpr int32_t kNoQueueText = 620003;
constexpr int32_t kQueueRefusedText = 620004;
}  // namespace

bool CSheetJob::Print(const std::u16string& queue, int pages, int copies) {
  // In keep-all mode nothing prints and reason_ keeps its earlier text.
  if (!context_.keepAllIn.empty()) return false;
  reason_.clear();
  // Without a queue the suite would print to no printer at all and call it
  // done; a queue that takes no job would keep the sheet for ever.
  if (queue.empty()) {
    reason_ = context_.Text(kNoQueueText);
    return false;
  }
  // When context_.printed is set, it replaces both the queue check and PrintOut.
  if (!context_.printed && !QueueAcceptsJobs(queue)) {
    reason_ = context_.Text(kQueueRefusedText);
    ReplaceAllW(reason_, u"%1", queue);
    return false;
  }
  for (int i = 0; i < copies; ++i) {
    const bool taken = context_.printed ? context_.printed(queue, pages)
                                        : session_->PrintOut(1, pages, 1, false, queue) != 0;
    // A copy the queue does not take stops the loop: with copies 3 and the second refused, only
    // one copy went out and false comes back.
    if (!taken) return false;
  }
  // A copy count of 0 sends nothing and returns false.
  return copies > 0;
}

void CSheetJob::PrintFailed(int32_t documentText, std::u16string_view numbers) {
  std::u16string reason = reason_;
  // The reason comes from the last Print first, then the session's own error, then the generic
  // office failure text.
  if (reason.empty()) reason = session_ ? session_->LastError() : std::u16string();
  if (reason.empty()) reason = context_.Text(kOfficePrintFailedText);
  std::u16string text = context_.Text(documentText);
  ReplaceAllW(text, u"%1", numbers);
  ReplaceAllW(text, u"%2", reason);
  context_.Message(text);
}

bool CSheetJob::SaveAndClose() {
  // With no session, the result is true only when the workbook was not meant to be kept.
  if (!session_) return !keepWorkbook_;
  const bool written = session_->SaveAndClose() != 0;
  // The error is read before the session is destroyed, because it is not available afterwards.
  const std::u16string error = session_->LastError();
  session_.reset();
  if (written || !keepWorkbook_) return true;
  context_.Message(error);
  return false;
}
