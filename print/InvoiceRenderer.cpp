// The proforma invoice: values appended to the template's cells named by
// the invoice cell map, a goods table, totals, blocks and Code 128 pictures.
#include <QDate>
#include <QString>

#include <filesystem>

#include "common/FieldCheck.h"
#include "common/GbkText.h"
#include "common/TextCodec.h"
#include "print/Code128Bitmap.h"
#include "print/InvoiceCellMap.h"
#include "common/WideText.h"
#include "print/PrintText.h"
#include "print/Renderers.h"
#include "print/SheetJob.h"
#include "print/TemplateModel.h"
#include "refdata/PlaceDictionary.h"

std::string InvoiceFolder(const PrintContext& context) {
  return context.keepAllIn.empty() ? context.dayFolder : context.keepAllIn;
}

namespace {

// The description of a goods text: the part before a bracketed remark
// translated by the mode, the remark kept as it is.
std::u16string Description(const PrintContext& context, std::string_view gbk, int mode) {
  std::string text = GbkCopyN(gbk, 255);
  std::string head = text, tail;
  size_t open = text.find('(');
  if (open != std::string::npos && text.find(')', open) != std::string::npos) {
    head = text.substr(0, open);
    tail = text.substr(open);
  }
  if (context.places != nullptr) {
    if (mode == 0) head = context.places->Translate(head);
    else if (mode == 1) head = context.places->TranslateToEnglish(head);
  }
  return Utf16FromGbk(head) + Utf16FromGbk(tail);
}

}  // namespace

int RenderProformaInvoice(const PrintContext& context, const CInvoiceCellMap& map,
                          int32_t recordId, int keepInFile, int copies, int forcedCopies) {
  std::lock_guard guard(*context.lock);
  context.failure = kNoTemplate;
  if (!map.IsLoaded() || map.Template() == nullptr) {
    context.Message(context.Text(kNoInvoiceTemplateText, u"没有选择可用的形式发票模版。"));
    return 0;
  }
  InputWaybillRecord input{};
  PieceList pieces;
  GoodsList goods;
  context.failure = kRecordMissing;
  if (context.Load(recordId, input, pieces, goods) == 0) return 0;
  const WaybillRecord& r = input.waybill;
  CTemplateModel* model = map.Template();

  bool keep = keepInFile != 0 || !context.keepAllIn.empty();
  std::u16string workbook = NameOf(std::filesystem::path(InvoiceFolder(context)) /
                                   ("INVOICE_" + SafeNumber(F(r.cNum)) + ".xls"));
  CSheetJob job(context, workbook, keep);
  context.failure = kNoWorkbook;
  if (!job.Create(u"Invoice", model->Workbook())) return 0;
  context.failure = kPrintDone;
  std::u16string queue = context.selectPrinter ? context.selectPrinter(3, model->Name()) : u"";
  CExcelSession& session = job.Session();

  auto cell = [&](int n) { return *map.FieldCell(n); };
  // Appends a value the renderer formats to the text the template holds in
  // cell n, written as the sheet reads it; an empty cell first takes an
  // apostrophe when `quote` is set.
  auto append = [&](int n, std::u16string_view value, bool quote = false) {
    auto [row, column] = cell(n);
    if (row < 1 || column < 1) return;
    std::u16string existing = Utf16FromGbk(session.CellText(row, column));
    if (existing.empty() && quote) existing = u"'";
    job.Set(row, column, existing + std::u16string(value));
  };
  // Appends one of the record's texts (numbers, codes, phones, names) to the
  // text the template holds in cell n and writes the whole as text, so the
  // sheet shows exactly the keyed characters: "0012000011" keeps its zeros
  // and "+8613800000000" its plus sign, in an empty cell or after a caption.
  auto appendText = [&](int n, std::string_view gbk) {
    auto [row, column] = cell(n);
    if (row < 1 || column < 1) return;
    job.SetText(row, column, Utf16FromGbk(session.CellText(row, column)) + Utf16FromGbk(gbk));
  };
  auto appendDecoded = [&](int n, std::string_view gbk) {
    auto [row, column] = cell(n);
    if (row < 1 || column < 1) return;
    std::u16string existing = Trimmed(session.CellTextTo(row, column, 511));
    session.SetCellString(row, column, Trimmed(existing + Decoded(gbk)));
  };

  // Single cells, in the map's writing order.
  // The waybill number, the phones and the postcodes are record texts too:
  // written as text, they need no apostrophe of their own in an empty cell.
  appendText(0, r.cNo[0] ? F(r.cNo) : F(r.cNum));
  appendText(28, F(r.cMark));
  appendText(29, F(r.cPack));
  appendText(30, F(r.cTransNote));
  append(1, Printf16("%.3fkg", r.fWeight), true);
  if (strnlen(r.cLwh, sizeof r.cLwh) >= 2) appendText(2, F(r.cLwh));
  append(3, Printf16("%02d/%02d/%d", r.month, r.day, r.year));
  append(4, QDate::currentDate().toString(u"MM/dd/yyyy"_qs).toStdU16String());
  appendDecoded(5, F(r.cRUnit));
  appendDecoded(6, F(r.cReceiver));
  appendDecoded(7, F(r.cRAddr));
  appendText(8, F(r.cRPhone));
  appendText(9, F(r.cRPostcode));
  appendDecoded(10, F(r.cRCity));
  appendDecoded(11, F(r.cRProvince));
  appendDecoded(12, F(r.cRCountry));
  appendText(13, F(r.cSUnit));
  appendText(14, F(r.cSender));
  appendText(15, F(r.cSAddr));
  appendText(16, F(r.cSPhone));
  appendText(17, F(r.cSPostcode));
  appendText(18, F(r.cSCity));
  appendText(19, F(r.cSProvince));
  appendText(20, F(r.cSCountry));
  append(32, Printf16("%d", r.iReserve));
  appendText(31, F(r.cReserve));
  appendText(33, F(r.cNum));
  appendText(34, F(r.cNo));
  appendText(35, F(r.cRNo));
  appendText(36, F(r.cCNo));
  append(37, Printf16("%.2f", r.iDValue / 100.0));
  appendText(38, F(r.cBy1));
  appendText(39, F(r.cBy2));
  appendText(40, F(r.cBy3));
  appendText(41, F(r.cBy4));
  appendText(42, F(r.cBy5));

  // Goods table.
  int firstRow = cell(21).first;
  if (firstRow < 1) {
    for (int n : {43, 44, 45, 46, 51, 52, 53}) {
      if (cell(n).second >= 1) {
        firstRow = cell(n).first;
        break;
      }
    }
  }
  std::u16string money = Utf16FromGbk(r.cMoney);
  double totalAmount = 0, totalTariff = 0, totalWeight = 0;
  // Goods cells are written whole: a value the renderer formats as the
  // sheet reads it, a record's text as text.
  auto put = [&](int n, int row, std::u16string_view value) {
    int column = cell(n).second;
    if (column >= 1 && row >= 1) job.Set(row, column, value);
  };
  auto putText = [&](int n, int row, std::u16string_view text) {
    int column = cell(n).second;
    if (column >= 1 && row >= 1) job.SetText(row, column, text);
  };
  // The same for a text written only when it is not empty.
  auto putFilled = [&](int n, int row, std::string_view gbk) {
    if (!gbk.empty()) putText(n, row, Utf16FromGbk(gbk));
  };
  int mode = map.DescriptionMode();
  if (firstRow >= 1) {
    if (goods.empty()) {
      int row = firstRow + 1;
      putText(21, row, Description(context, F(r.cGoods), mode));
      put(22, row, Printf16("%d", r.iQuantity));
      put(23, row, money + Printf16("%.2f", r.iPrice / 100.0));
      putText(24, row, Utf16FromGbk(r.cOrigin));
      double amount = static_cast<double>(r.iPrice) * r.iQuantity / 100.0;
      put(25, row, money + Printf16("%.2f", amount));
      putFilled(43, row, F(r.cGoodsA));
      putFilled(44, row, F(r.cGCodeA));
      putFilled(45, row, F(r.cGCodeB));
      putFilled(46, row, F(r.cGCodeC));
      put(47, row, Printf16("%.2f", r.fGCustom));
      put(48, row, Printf16("%.4f", r.fGCRate));
      put(49, row, Printf16("%.3f", r.fWeightb));
      putFilled(50, row, F(r.cLwh));
      putText(51, row, Utf16FromGbk(r.cNum));
      putFilled(52, row, F(r.cNo));
      putFilled(53, row, F(r.cRNo));
      putFilled(56, row, F(r.cGUnit));
      totalAmount = amount;
      totalTariff = r.fGCustom;
      totalWeight = r.fWeightb;
    } else if (map.PieceLines()) {
      int row = firstRow;
      for (const auto& p : pieces) {
        if (p->owner != r.irID) break;
        putText(21, row, Description(context, F(p->cxGoods), mode));
        put(22, row, Printf16("%d", p->ixQuantity));
        put(23, row, money + Printf16("%.2f", p->ixPrice / 100.0));
        putText(24, row, Utf16FromGbk(r.cOrigin));
        double amount = static_cast<double>(p->ixPrice) * p->ixQuantity / 100.0;
        put(25, row, money + Printf16("%.2f", amount));
        putFilled(43, row, F(p->cxGoodsA));
        putFilled(44, row, F(p->cxGCodeA));
        putFilled(45, row, F(p->cxGCodeB));
        putFilled(46, row, F(p->cxGCodeC));
        put(47, row, Printf16("%.2f", p->fxGCustom));
        put(48, row, Printf16("%.4f", p->fxGCRate));
        put(49, row, Printf16("%.3f", p->ixWeight / 1000.0));
        if (p->ixLong >= 1)
          put(50, row, Printf16("%d*%d*%d", p->ixLong, p->ixWidth, p->ixHeight));
        putFilled(51, row, F(p->cxNum));
        putFilled(52, row, F(p->cxNo));
        putFilled(53, row, F(p->cxRNo));
        totalAmount += amount;
        totalTariff += p->fxGCustom;
        totalWeight += p->ixWeight / 1000.0;
        ++row;
      }
    } else {
      int row = firstRow;
      for (const auto& g : goods) {
        if (g->owner != r.irID) break;
        putText(21, row, Description(context, F(g->cgoods), mode));
        put(22, row, Printf16("%d", g->iquantity));
        put(23, row, money + Printf16("%.2f", g->fprice));
        putText(24, row, Utf16FromGbk(r.cOrigin));
        // The unit price in whole hundredths, as every money amount is rounded.
        double amount = static_cast<double>(RoundScaled(g->fprice, 100)) * g->iquantity / 100.0;
        put(25, row, money + Printf16("%.2f", amount));
        putFilled(43, row, F(g->cgoodsa));
        putFilled(44, row, F(g->cgcodea));
        putFilled(45, row, F(g->cgcodeb));
        putFilled(46, row, F(g->cgcodec));
        put(47, row, Printf16("%.2f", g->fgcustom));
        put(48, row, Printf16("%.4f", g->fgcrate));
        putFilled(56, row, F(g->cunit));
        totalAmount += amount;
        totalTariff += g->fgcustom;
        ++row;
      }
    }
  }
  append(26, money + Printf16("%.2f", totalAmount));
  append(54, Printf16("%.2f", totalTariff));
  append(27, Printf16("%d", r.iItem));
  append(55, Printf16("%.3f", totalWeight));

  // List fields appended to their cells.
  auto listAppend = [&](std::u16string_view field, std::string_view value) {
    int32_t column = -1, row = -1;
    if (!model->ListFieldCell(GbkFromWide(field), column, row) || column < 1 || row < 1) return;
    job.SetText(row, column, Utf16FromGbk(session.CellText(row, column)) + Utf16FromGbk(value));
  };
  listAppend(u"发件邮箱", F(r.cSEMail));
  listAppend(u"发件短信", F(r.cSSms));
  listAppend(u"收件邮箱", F(r.cREMail));
  listAppend(u"收件短信", F(r.cRSms));

  // Blocks.
  int32_t column = -1, row = -1;
  if (model->ListFieldCell(GbkFromWide(u"发件人"), column, row) && column >= 1 && row >= 1) {
    std::u16string block = model->GetBlock(u"发件人定义");
    if (block.size() < 6) {
      job.SetText(row, column, Utf16FromGbk(r.cSender));
    } else {
      for (auto [tag, value] : {std::pair<const char16_t*, std::u16string>{u"[发件人]", Utf16FromGbk(r.cSender)},
                                {u"[单位]", Utf16FromGbk(r.cSUnit)}, {u"[地址]", Utf16FromGbk(r.cSAddr)},
                                {u"[电话]", Utf16FromGbk(r.cSPhone)}, {u"[邮编]", Utf16FromGbk(r.cSPostcode)},
                                {u"[短信]", Utf16FromGbk(r.cSSms)}, {u"[电邮]", Utf16FromGbk(r.cSEMail)},
                                {u"[国家]", Utf16FromGbk(r.cSCountry)}, {u"[省州]", Utf16FromGbk(r.cSProvince)},
                                {u"[城市]", Utf16FromGbk(r.cSCity)}})
        ReplaceAllW(block, tag, value);
      job.SetText(row, column, block);
    }
  }
  if (model->ListFieldCell(GbkFromWide(u"收件人"), column, row) && column >= 1 && row >= 1) {
    std::u16string block = model->GetBlock(u"收件人定义");
    if (block.size() < 6) {
      session.SetCellString(row, column, Decoded(r.cReceiver));
    } else {
      for (auto [tag, value] :
           {std::pair<const char16_t*, std::u16string>{u"[收件人]", Decoded(r.cReceiver)},
            {u"[单位]", Decoded(r.cRUnit)}, {u"[地址]", Decoded(r.cRAddr)},
            {u"[电话]", Utf16FromGbk(r.cRPhone)}, {u"[邮编]", Utf16FromGbk(r.cRPostcode)}, {u"[短信]", Utf16FromGbk(r.cRSms)},
            {u"[电邮]", Utf16FromGbk(r.cREMail)}, {u"[国家]", Decoded(r.cRCountry)},
            {u"[省州]", Decoded(r.cRProvince)}, {u"[城市]", Decoded(r.cRCity)}})
        ReplaceAllW(block, tag, value);
      job.SetText(row, column, block);
    }
  }

  int pages = std::max(1, model->GetInt(u"打印页数"));
  copies = CopiesWithTemplate(model->GetInt(u"打印份数"), copies);
  bool noText = model->GetInt(u"条码不要字符") == 1;

  // Barcodes.
  std::filesystem::path temp = std::filesystem::path(context.programFolder) / "DATA_TEMP";
  struct Code { const char16_t* field; const char16_t* prefix; std::string number; const char* suffix; };
  for (const Code& c : {Code{u"内单条码位图", u"内单条码", std::string(F(r.cNum)), "_N1"},
                        Code{u"转单条码位图", u"转单条码", std::string(F(r.cNo)), "_N2"},
                        Code{u"参考条码位图", u"参考条码", std::string(F(r.cRNo)), "_N3"},
                        Code{u"报关条码位图", u"报关条码", std::string(F(r.cCNo)), "_N4"}}) {
    if (c.number.empty()) continue;
    if (!model->ListFieldCell(GbkFromWide(c.field), column, row) || column < 1 || row < 1) continue;
    std::u16string prefix(c.prefix);
    int size = model->GetInt(prefix + u"宽");
    CCode128Bitmap bitmap;
    job.Code128(bitmap, c.number, model->GetInt(prefix + u"像素高"), noText, nullptr,
                model->GetInt(prefix + u"方向"), size >= 50 ? size : -1,
                temp / (SafeNumber(c.number) + c.suffix + ".bmp"), column, row);
  }

  if (!keep) {
    // A forced count prints exactly that many; otherwise the force offset
    // is undone and a template's own count is printed as asked.
    int count = forcedCopies > 0 ? forcedCopies : CopiesToPrint(copies);
    if (context.keepAllIn.empty() && !job.Print(queue, pages, count)) {
      job.PrintFailed(kInvoiceNotPrintedText, Utf16FromGbk(r.cNum));
      context.failure = kNotPrinted;
      return 0;
    }
  }
  // A kept invoice is the whole job: one that was not written is not done.
  if (!job.SaveAndClose()) {
    context.failure = kNotStored;
    return 0;
  }
  return 1;
}
