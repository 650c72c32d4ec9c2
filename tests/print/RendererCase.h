/*
 * Builds, from one case folder, a PrintContext whose callbacks answer from that folder's records,
 * templates and case keys, and log messages and picture anchors into CaseWorld::log. The CaseWorld
 * constructor parses the records, writes the starting workbook through the office suite and then
 * wires the callbacks. ReadBack opens a filled workbook and lists its cells, and JobDoors forwards
 * CPrintDoors calls to the print jobs on a world's context. A CaseWorld must stay at one address
 * while its context is in use, because the callbacks capture this.
 */
#pragma once
// What the renderer tests share: a case folder under golden/ (its records,
// template and starting cells) turned into a print context over the office
// suite, the filled workbook read back cell by cell, and print doors that
// run the real print jobs on a case's context.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <QString>

#include <gtest/gtest.h>

#include "common/TextCodec.h"
#include "office/ExcelSession.h"
#include "print/InvoiceCellMap.h"
#include "print/LabelLayout.h"
#include "print/PrintDoors.h"
#include "print/PrintFields.h"
#include "print/Renderers.h"
#include "print/TemplateModel.h"
#include "refdata/DestinationTable.h"
#include "refdata/WaybillCache.h"
#include "tests/office/OfficeTestEnv.h"

namespace printcase {

using namespace officetest;

// BRANTLE_SOURCE_DIR must be defined at build time; the golden cases are read from the source
// tree, not from the build folder.
inline const fs::path kGolden = fs::path(BRANTLE_SOURCE_DIR) / "tests/print/golden";

// Case files are UTF-8 while the renderers take GBK bytes, so text goes UTF-8 to UTF-16 to GBK.
inline std::string Gbk(const std::string& utf8) {
  return GbkFromWide(QString::fromStdString(utf8).toStdU16String());
}
inline std::string Utf8(std::u16string_view text) {
  return QString::fromStdU16String(std::u16string(text)).toStdString();
}

// Each line is split at its first '=', so "a=b=c" gives key "a" and value "b=c". A later duplicate
// key overwrites an earlier one, lines without '=' are ignored, and a missing file gives an empty
// map.
inline std::map<std::string, std::string> ReadKeys(const fs::path& file) {
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

// "221,222" gives {221, 222} and empty text gives an empty vector. std::stoi throws on an empty or
// non-numeric part.
inline std::vector<int32_t> Ids(const std::string& text) {
  std::vector<int32_t> ids;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) ids.push_back(std::stoi(part));
  return ids;
}

// Everything a case needs beside the office suite: records by id, the
// template, the print fields.
struct CaseWorld {
  // Keyed by the irID parsed from each reply, not by the file name; two records with the same id
  // keep only the one read last.
  std::map<int32_t, std::string> replies;  // GBK
  std::unique_ptr<CTemplateModel> model;
  std::unique_ptr<CTemplateModel> linkedLabel;
  std::unique_ptr<CTemplateModel> invoice;
  CPrintFieldDictionary fields;
  CFieldMarkers markers;
  std::vector<std::string> log;
  // The destination a case names (case.txt "destination=name|English|code|
  // scan code|two-letter|three-letter|zone").
  DestinationRecord destination{};
  // The callbacks set in the constructor capture this and point into fields, markers and
  // destination.
  PrintContext context;

  CaseWorld(const fs::path& folder, const fs::path& out, const std::string& kind) {
    for (auto& e : fs::directory_iterator(folder)) {
      std::string name = e.path().filename().string();
      // Only files whose names start with "record" and end in ".json" are taken as waybill
      // replies.
      if (name.rfind("record", 0) == 0 && e.path().extension() == ".json") {
        std::string reply = Gbk(ReadFile(e.path()));
        InputWaybillRecord r{};
        PieceList p;
        GoodsList g;
        CWaybillCache::ReadReply(reply, r, p, g);
        replies[r.waybill.irID] = reply;
      }
    }
    fields.Build(AppLanguage());
    model = std::make_unique<CTemplateModel>(Gbk(kind), Gbk("golden"));
    // With lineEnds=crlf the loop below puts '\r' before each '\n'. The '\n' then sits at at+1, so
    // the search resumes at at+2; for example, "a\nb" becomes "a\r\nb".
    std::string templateText = ReadFile(folder / "template.txt");
    // case.txt "lineEnds=crlf": the template's lines end in CR LF, as a
    // template written on Windows (the file itself keeps LF).
    if (ReadKeys(folder / "case.txt")["lineEnds"] == "crlf")
      for (size_t at = templateText.find('\n'); at != std::string::npos;
           at = templateText.find('\n', at + 2))
        templateText.insert(at, 1, '\r');
    model->SetText(Gbk(templateText));
    // The template workbook: the starting cells of cells.txt.
    fs::path book = out / "template.xls";
    {
      // The braces close the session before the saved book is read into the model below.
      CExcelSession s;
      EXPECT_EQ(s.CreateWorkbook(u"T", NameOfPath(book), {}, false), 1);
      std::ifstream in(folder / "cells.txt");
      for (std::string line; std::getline(in, line);) {
        auto tab = line.find('\t');
        // Lines without a tab carry no cell and are skipped.
        if (tab == std::string::npos) continue;
        int32_t row = 0, column = 0;
        ParseCellAddress(line.substr(0, tab), row, column);
        s.SetCellText(row, column, QString::fromStdString(line.substr(tab + 1)).toStdU16String());
      }
      // The cell holds a single space; ReadBack skips cells that hold only a space, so it never
      // shows in expected output.
      s.SetCellText(60, 1, u" ");
      EXPECT_EQ(s.SaveAndClose(), 1);
    }
    model->SetWorkbook(ReadFile(book));
    // Linked templates of a waybill job: an invoice and a one-label template.
    if (fs::exists(folder / "invoice.txt")) {
      invoice = std::make_unique<CTemplateModel>(Gbk("形式发票"), Gbk("linked invoice"));
      invoice->SetText(Gbk(ReadFile(folder / "invoice.txt")));
      // Linked templates share the main template's workbook bytes.
      invoice->SetWorkbook(model->Workbook());
    }
    if (fs::exists(folder / "label.txt")) {
      linkedLabel = std::make_unique<CTemplateModel>(Gbk("快件标签"), Gbk("linked label"));
      linkedLabel->SetText(Gbk(ReadFile(folder / "label.txt")));
      linkedLabel->SetWorkbook(model->Workbook());
    }
    // Returns 0 for an id with no record and the id itself otherwise; the stored reply is parsed
    // again on every call.
    context.loadRecord = [this](int32_t id, InputWaybillRecord& r, PieceList& p, GoodsList& g) {
      auto it = replies.find(id);
      if (it == replies.end()) return 0;
      CWaybillCache::ReadReply(it->second, r, p, g);
      return id;
    };
    auto caseKeys = ReadKeys(folder / "case.txt");
    context.shortTransferFallback = caseKeys["shortTransferFallback"] == "1";
    // The destination fields are padded to seven, so a short entry leaves the later fields empty
    // and the zone at atoi("") = 0.
    if (auto keys = caseKeys; !keys["destination"].empty()) {
      std::vector<std::string> parts;
      std::stringstream in(keys["destination"]);
      for (std::string part; std::getline(in, part, '|');) parts.push_back(Gbk(part));
      parts.resize(7);
      // field is deduced as a reference to a char array, so sizeof gives its full length; snprintf
      // truncates longer text and always terminates it.
      auto put = [](auto& field, const std::string& text) {
        std::snprintf(field, sizeof field, "%s", text.c_str());
      };
      put(destination.name, parts[0]);
      put(destination.nameEn, parts[1]);
      put(destination.code, parts[2]);
      put(destination.shortCode, parts[3]);
      put(destination.iso2, parts[4]);
      put(destination.iso3, parts[5]);
      destination.zone = static_cast<uint8_t>(std::atoi(parts[6].c_str()));
      // Set only when case.txt names a destination, and it matches that exact name only.
      context.findDestination = [this](std::string_view name) -> const DestinationRecord* {
        return name == destination.Name() ? &destination : nullptr;
      };
    }
    // The template name is ignored. The linked label answers only the label kind and only when
    // label.txt exists; every other request gets the main model.
    context.findTemplate = [this](std::string_view kind, std::string_view) {
      if (kind == Gbk("快件标签") && linkedLabel) return linkedLabel.get();
      return model.get();
    };
    context.currentTemplate = [this](int) { return model.get(); };
    // An empty printer name for every kind; tests that count queues replace this callback.
    context.selectPrinter = [](int, std::u16string_view) { return std::u16string(); };
    context.message = [this](std::u16string_view text) { log.push_back("MSG\t" + Utf8(text)); };
    // An id the case's language file lacks reads "#<id>", so that a case
    // names the message it expects (the client's own texts would stand there
    // otherwise).
    context.text = [](int32_t id) {
      // FirstText decides whether the loaded table has the id; Text is read only then.
      if (AppLanguage().FirstText(id)) return AppLanguage().Text(id);
      return std::u16string(u"#") + QString::number(id).toStdU16String();
    };
    context.fields = &fields;
    context.markers = &markers;
    // programFolder ends in '/', dayFolder does not.
    context.programFolder = out.string() + "/";
    context.dayFolder = out.string();
    context.keepAllIn = (out / "kept").string();
    fs::create_directories(out / "kept");
    // Logs the anchor as column letters and row, for example "PIC\tA7\tname.bmp"; the size
    // arguments are dropped.
    context.pictured = [this, out](std::u16string_view file, int column, int row, double,
                                   double) {
      std::string name = fs::path(Utf8(file)).filename().string();
      log.push_back("PIC\t" + ColumnName(column) + std::to_string(row) + "\t" + name);
    };
  }
  static std::u16string NameOfPath(const fs::path& p) {
    return QString::fromStdString(p.string()).toStdU16String();
  }
};

// Every non-empty cell of the workbook, "A1\ttext" row by row; with
// `raw` the texts as stored (character references not decoded).
inline std::vector<std::string> ReadBack(const fs::path& file, bool raw = false) {
  // Rows and columns run from 1 to the used counts. Raw mode converts the stored GBK text
  // directly, while the other mode reads at most 2048 characters through CellTextTo. Newlines
  // become '|' so that each cell stays on one line of the output.
  std::vector<std::string> cells;
  CExcelSession s;
  EXPECT_EQ(s.OpenForReading(CaseWorld::NameOfPath(file)), 1) << file;
  int rows = s.UsedRowCount(), columns = s.UsedColumnCount();
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c) {
      std::u16string text = raw ? WideFromGbk(s.CellText(r, c)) : s.CellTextTo(r, c, 2048);
      if (text.empty() || text == u" ") continue;
      std::string value = Utf8(text);
      for (char& ch : value)
        if (ch == '\n') ch = '|';
      cells.push_back(ColumnName(c) + std::to_string(r) + "\t" + value);
    }
  return cells;
}

// Print doors over the real print jobs of a case's context.
class JobDoors : public CPrintDoors {
 public:
  // Holds references only; the world, layout and map must outlive the doors.
  JobDoors(CaseWorld& world, CLabelLayout& layout, CInvoiceCellMap& map)
      : world_(world), layout_(layout), map_(map) {}
  int PrintWaybill(int32_t id, int keep, int own, int copies, std::u16string_view folder) override {
    return PrintWaybillJob(world_.context, map_, id, keep, own, copies, folder);
  }
  int PrintLabels(std::vector<int32_t>& ids, int keep, int perSheet, int& piece, int& count,
                  int copies, int serial) override {
    return PrintLabelsJob(world_.context, map_, layout_, ids, keep, perSheet, piece, count, copies,
                          serial);
  }
  int PrintProformaInvoice(int32_t id, int keep, int copies, int forced) override {
    return RenderProformaInvoice(world_.context, map_, id, keep, copies, forced);
  }
  CTemplateModel* CurrentTemplate(int slot) override {
    // Slot 0 maps to the invoice map's template, slot 2 to the label layout's, and any other slot
    // to the case's main model.
    return slot == 0 ? map_.Template() : slot == 2 ? layout_.Template() : world_.model.get();
  }
  // The remaining overrides are fixed answers or do nothing, so only the three print jobs touch
  // the context.
  int ChooseTemplate(int) override { return 0; }
  CLabelLayout& LabelLayout() override { return layout_; }
  void ReloadLabelLayout() override {}
  void ReloadInvoiceMap() override {}
  int InvoiceMapLoaded() override { return map_.IsLoaded(); }
  std::u16string InvoiceFolder() override { return {}; }
  int32_t FindLocalRecord(std::string_view, int) override { return 0; }
  void PlayResultSound(int) override {}
  // Reports the failure the last job stored in the shared context.
  int LastPrintFailure() override { return world_.context.failure; }

 private:
  CaseWorld& world_;
  CLabelLayout& layout_;
  CInvoiceCellMap& map_;
};

}  // namespace printcase
