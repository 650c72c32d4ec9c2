// The channel waybill: the record's print-field values, sender and receiver
// blocks, extra fields, goods lines, barcodes and the QR Code filled into a
// copy of the waybill template, printed once per piece or kept as a file.
#include <QString>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>

#include "common/TextCodec.h"
#include "print/CodabarBitmap.h"
#include "print/Code128Bitmap.h"
#include "print/PrintFields.h"
#include "common/WideText.h"
#include "print/PrintText.h"
#include "print/QrEncoder.h"
#include "print/Renderers.h"
#include "print/SheetJob.h"
#include "print/TemplateModel.h"
#include "refdata/DestinationTable.h"
#include "refdata/PlaceDictionary.h"
#include "refdata/ServiceKinds.h"

namespace {

// Converts UTF-16 to GBK. This is the form the template model's list-field keys are looked up in.
std::string G(std::u16string_view text) { return GbkFromWide(text); }

// Goods name by the template's language choice.
std::u16string GoodsName(const PrintContext& context, std::string_view gbk, int language) {
  // Language 1 uses Translate and language 2 uses TranslateToEnglish. Any other value, or no place
  // dictionary, prints the name as stored.
  if (context.places != nullptr) {
    if (language == 1) return Utf16FromGbk(context.places->Translate(gbk));
    if (language == 2) return Utf16FromGbk(context.places->TranslateToEnglish(gbk));
  }
  return Utf16FromGbk(gbk);
}

std::u16string GoodsCode(const PrintContext& context, std::string_view gbk) {
  // Without a place dictionary, or when the name has no code, the result is empty and the caller
  // writes nothing.
  if (context.places == nullptr) return {};
  auto code = context.places->CodeOfPlace(gbk);
  return code ? Utf16FromGbk(*code) : std::u16string();
}

// A caption key line "包裹=..." of the template.  The list fields "包裹√"
// and the like begin with the same word; their cell addresses are not
// captions, so the value comes from the first line where the key itself
// meets its "=", wherever the list lines stand.
std::u16string CaptionKey(const CTemplateModel& model, std::u16string_view key) {
  const std::string& text = model.Text();
  std::string gbk = GbkFromWide(key);
  for (size_t at = text.find(gbk); at != std::string::npos; at = text.find(gbk, at + 1)) {
    // A match counts only at the start of a line, so an occurrence inside another line's value is
    // skipped.
    if (at != 0 && text[at - 1] != '\n' && text[at - 1] != '\r') continue;
    size_t p = at + gbk.size();
    while (p < text.size() && text[p] == ' ') ++p;
    // After optional spaces the next character must be '='. So in "包裹√=B5" the key 包裹 is followed
    // by '√' and the search moves on.
    if (p >= text.size() || text[p] != '=') continue;
    size_t end = text.find_first_of("\r\n", p + 1);
    // The value runs from just after '=' to the line end, keeping any spaces after '='. A value of
    // 1024 bytes or more is treated as absent.
    std::string_view value = std::string_view(text).substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1);
    return value.size() < 1024 ? WideFromGbk(value) : std::u16string();
  }
  return {};
}

// Describes one barcode kind. It gives the list field and key prefix it is read from, the number
// it encodes with its minimum length, and how its picture files are named.
struct BarcodeGroup {
  std::u16string field;   // first list field
  std::u16string prefix;  // key prefix
  std::u16string nw7;     // Codabar start/stop key (empty: always Code 128)
  std::string number;     // GBK
  size_t minimum;         // shortest number
  bool ownPictures;       // pictures 2..4 drawn with their own keys
  bool lines;             // top/bottom rows and code sets
  std::string suffix;     // file suffix ("_N" numbered, or a whole suffix)
};

}  // namespace

CTemplateModel* RenderWaybill(const PrintContext& context, int32_t recordId, int ownTemplate,
                              int copies, std::u16string_view folder) {
  // The context lock is held for the whole render. `failure` is moved forward stage by stage, so
  // an early return leaves the reason for the caller.
  std::lock_guard guard(*context.lock);
  context.failure = kRecordMissing;
  InputWaybillRecord input{};
  PieceList pieces;
  GoodsList goods;
  // A record that cannot be loaded returns with failure still kRecordMissing.
  if (context.Load(recordId, input, pieces, goods) == 0) return nullptr;
  const WaybillRecord& r = input.waybill;

  // Template: the express kind's (or the company's own), else the current one.
  CTemplateModel* model = nullptr;
  std::string kindName = GbkFromWide(u"渠道面单");
  // The company's own template has a fixed name; otherwise the template is named after the
  // record's express kind.
  std::string name = ownTemplate ? GbkFromWide(u"本公司面单") : std::string(F(r.cZizKind));
  if (context.findTemplate && !name.empty()) model = context.findTemplate(kindName, name);
  // When the named template cannot be found, the current waybill template (slot 1) is used
  // instead.
  if (model == nullptr && context.currentTemplate) model = context.currentTemplate(1);
  // A model with no workbook counts as missing. The operator is told which waybill number was not
  // printed.
  if (model == nullptr || !model->HasWorkbook()) {
    context.failure = kNoTemplate;
    std::u16string text = context.Text(kWaybillNotPrintedText);
    ReplaceAllW(text, u"%1", Utf16FromGbk(r.cNum));
    ReplaceAllW(text, u"%2", context.Text(160003));
    context.Message(text);
    return nullptr;
  }
  CServiceKind* kind = context.findServiceKind ? context.findServiceKind(F(r.cZizKind)) : nullptr;
  // With no printer selector the queue stays empty.
  std::u16string queue = context.selectPrinter ? context.selectPrinter(1, model->Name()) : u"";
  const DestinationRecord* destination =
      context.findDestination ? context.findDestination(F(r.cDes)) : nullptr;

  // Field values by slot name: the texts (the record's, the destination's,
  // captions), written as text and filled into the blocks as they are, and
  // the values the renderer formats itself (amounts, weights, counts, the
  // date), written as the sheet reads them.
  std::map<std::u16string, std::u16string> v, formatted;
  v[u"发件人"] = Utf16FromGbk(r.cSender);
  v[u"发件单位"] = Utf16FromGbk(r.cSUnit);
  v[u"发件地址"] = Utf16FromGbk(r.cSAddr);
  v[u"发件电话"] = Utf16FromGbk(r.cSPhone);
  v[u"发件城市"] = Utf16FromGbk(r.cSCity);
  v[u"发件邮编"] = Utf16FromGbk(r.cSPostcode);
  v[u"发件省州"] = Utf16FromGbk(r.cSProvince);
  v[u"发件国家"] = Utf16FromGbk(r.cSCountry);
  v[u"收件人"] = Decoded(r.cReceiver);
  v[u"收件单位"] = Decoded(r.cRUnit);
  v[u"收件地址"] = Decoded(r.cRAddr);
  v[u"收件电话"] = Utf16FromGbk(r.cRPhone);
  v[u"收件城市"] = Decoded(r.cRCity);
  v[u"收件邮编"] = Utf16FromGbk(r.cRPostcode);
  v[u"收件省州"] = Decoded(r.cRProvince);
  v[u"收件国家"] = Decoded(r.cRCountry);
  // The weight is printed with three decimals; for example, 1.5 becomes "1.500kg".
  formatted[u"入重"] = Printf16("%.3fkg", r.fWeight);
  formatted[u"业务日期"] = Printf16("'%d-%02d-%02d", r.year, r.month, r.day);
  v[u"出发地"] = Utf16FromGbk(r.cAddrFrom);
  v[u"目的地"] = Utf16FromGbk(r.cDes);
  v[u"物品描述"] = Utf16FromGbk(r.cGoods);
  v[u"物品包装"] = Utf16FromGbk(r.cPack);
  v[u"托运备注"] = Utf16FromGbk(r.cTransNote);
  // Values are stored in hundredths, so 12345 becomes "'123.45".
  formatted[u"声明价值"] = Printf16("'%.2f", r.iDValue / 100.0);
  formatted[u"投保价值"] = Printf16("'%.2f", r.iIValue / 100.0);
  formatted[u"件数"] = Printf16("%d", r.iItem);
  // Freight is filled in only for pay way 2, which is ticked as 到付 below.
  if (r.nPayWay == 2) formatted[u"到付运费"] = Printf16("'%.2f", r.fAmount);
  // Collection on delivery appears only above 0.001. The currency text is prefixed, as in "USD"
  // followed by "25.00".
  if (r.fGoods > 0.001)
    formatted[u"代收货款"] = Utf16FromGbk(r.cMoney) + Printf16("%.2f", r.fGoods);
  v[u"内部单号"] = Utf16FromGbk(r.cNum);
  v[u"转运单号"] = Utf16FromGbk(r.cNo);
  v[u"参考号"] = Utf16FromGbk(r.cRNo);
  v[u"标签"] = Utf16FromGbk(r.cMark);
  // The address line slots are derived after the full addresses are set.
  PutAddressLines(v, u"收件地址", F(r.cRAddr));
  PutAddressLines(v, u"发件地址", F(r.cSAddr));
  // Item type 0 ticks 文件, 1 ticks 包裹, and any other value ticks 防水袋; pay way 0, 1 and other values
  // work the same way below.
  v[r.nItemType == 0 ? u"文件√" : r.nItemType == 1 ? u"包裹√" : u"防水袋√"] = u"√";
  v[u"报关单号"] = Utf16FromGbk(r.cCNo);
  v[u"所属部门"] = Utf16FromGbk(r.cDepart);
  v[u"发件邮箱"] = Utf16FromGbk(r.cSEMail);
  v[u"收件邮箱"] = Utf16FromGbk(r.cREMail);
  v[u"收件短信"] = Utf16FromGbk(r.cRSms);
  v[u"留用串"] = Utf16FromGbk(r.cReserve);
  formatted[u"留用数"] = Printf16("%d", r.iReserve);
  v[u"结算指示"] = Utf16FromGbk(r.cPayDir);
  formatted[u"称重"] = Printf16("%.3fkg", r.fWeightb);
  v[r.nPayWay == 0 ? u"月结√" : r.nPayWay == 1 ? u"现付√" : u"到付√"] = u"√";
  if (destination != nullptr) {
    v[u"目的地编码"] = Utf16FromGbk(destination->Code());
    v[u"目的地英文"] = Utf16FromGbk(destination->NameEn());
  }
  v[u"发件短信"] = Utf16FromGbk(r.cSSms);
  formatted[u"物品数量"] = Printf16("'%d", r.iQuantity);
  formatted[u"物品单价"] = Printf16("'%.2f", r.iPrice / 100.0);
  v[u"备用一"] = Utf16FromGbk(r.cBy1);
  v[u"备用二"] = Utf16FromGbk(r.cBy2);
  v[u"备用三"] = Utf16FromGbk(r.cBy3);
  v[u"备用四"] = Utf16FromGbk(r.cBy4);
  v[u"备用五"] = Utf16FromGbk(r.cBy5);

  // Output file.
  bool keep = !folder.empty();
  std::u16string workbook;
  std::string numberName = SafeNumber(F(r.cNum));
  // A keep-all folder overrides the given folder and always keeps the workbook under the waybill
  // number.
  if (!context.keepAllIn.empty()) {
    workbook = NameOf(std::filesystem::path(context.keepAllIn) / (numberName + ".xls"));
    keep = true;
  } else if (keep) {
    workbook = std::u16string(folder) + u"/" + NameOf(numberName + ".xls");
  } else {
    // When nothing is kept, the workbook is a temporary one with the TAB_ prefix.
    workbook = TemporaryWorkbook(context.dayFolder, "TAB_");
  }
  CSheetJob job(context, workbook, keep);
  context.failure = kNoWorkbook;
  if (!job.Create(u"BILL", model->Workbook())) return nullptr;
  // From here on a return of the model means the job succeeded.
  context.failure = kPrintDone;

  // Captions.
  std::u16string itemCaptions[3] = {u"文件", u"包裹", u"防水袋"};
  std::u16string payCaptions[3] = {u"月结", u"现付", u"到付"};
  // A caption defined in the template replaces the default only if it is non-empty and at most 15
  // units long.
  for (int i = 0; i < 3; ++i) {
    std::u16string s = CaptionKey(*model, itemCaptions[i]);
    if (!s.empty() && s.size() <= 15) itemCaptions[i] = s;
    s = CaptionKey(*model, payCaptions[i]);
    if (!s.empty() && s.size() <= 15) payCaptions[i] = s;
  }
  // Only item types 0–2 have a caption to show.
  if (r.nItemType <= 2) v[u"快件类型"] = itemCaptions[r.nItemType];

  // Pages and copies.
  int pages = std::max(1, model->GetInt(u"打印页数"));
  copies = CopiesWithTemplate(model->GetInt(u"打印份数"), copies);

  // Upper-casing happens before the sender and receiver blocks are filled, so the blocks get the
  // upper-case text too.
  if (model->GetInt(u"全部转换大写") == 1) {
    for (const char16_t* slot :
         {u"发件人", u"发件单位", u"发件地址", u"发件城市", u"发件邮编", u"发件省州", u"发件国家",
          u"收件人", u"收件单位", u"收件地址", u"收件城市", u"收件邮编", u"收件省州", u"收件国家"})
      v[slot] = Upper(v[slot]);
  }

  // Goods layout.
  int maxLines = model->GetInt(u"物品明细打印最大条数");
  int language = model->GetInt(u"物品名称语言选择");
  // A second goods column group is used only when the maximum line count is even. It then starts
  // halfway through the lines.
  int shift = (maxLines % 2 == 0) ? model->GetInt(u"物品第二组右移列数") : 0;
  int firstRow = 0, cName = 0, cAlias = 0, cA = 0, cB = 0, cC = 0, cTariff = 0, cRate = 0,
      cCode = 0, cQty = 0, cPrice = 0;
  if (maxLines > 0) {
    struct KeyCol { const char16_t* key; int* column; };
    // Each first-row key sets its own column. The row comes from the last key that has one; all of
    // them are expected to share a row.
    for (KeyCol k : {KeyCol{u"物品名称首行", &cName}, KeyCol{u"物品别名首行", &cAlias},
                     KeyCol{u"物品甲码首行", &cA}, KeyCol{u"物品乙码首行", &cB},
                     KeyCol{u"物品丙码首行", &cC}}) {
      int32_t row = -1, column = -1;
      model->GetCell(k.key, row, column);
      if (column > 0) *k.column = column;
      if (row > 0) firstRow = row;
    }
    // Tariff, rate, code and quantity columns are looked for only once a first row is known. The
    // price column is read only when a quantity column exists.
    if (firstRow > 0) {
      int32_t row = -1, column = -1;
      if (model->GetCell(u"物品关税首行", row, column) > 0) cTariff = column;
      if (model->GetCell(u"物品税率首行", row, column) > 0) cRate = column;
      if (model->GetCell(u"物品编码首行", row, column) > 0) cCode = column;
      if (model->GetCell(u"物品数量首行", row, column) > 0) {
        cQty = column;
        if (model->GetCell(u"物品价格首行", row, column) > 0) cPrice = column;
      }
    }
  }

  // Blocks.
  std::u16string qrContent = model->GetBlock(u"二维码定义");
  std::u16string senderBlock = model->GetBlock(u"发件人定义");
  std::u16string receiverBlock = model->GetBlock(u"收件人定义");
  // Replaces the bracketed placeholders with the sender's or receiver's values; [电邮] takes the 邮箱
  // slot. The block is then trimmed and its carriage returns removed. An undefined block stays
  // empty, and the plain name is used instead.
  auto fillBlock = [&](std::u16string& block, bool sender) {
    if (block.empty()) return;
    const char16_t* p = sender ? u"发件" : u"收件";
    std::u16string pre(p);
    ReplaceAllW(block, sender ? u"[发件人]" : u"[收件人]", v[sender ? u"发件人" : u"收件人"]);
    ReplaceAllW(block, u"[单位]", v[pre + u"单位"]);
    ReplaceAllW(block, u"[地址]", v[pre + u"地址"]);
    ReplaceAllW(block, u"[电话]", v[pre + u"电话"]);
    ReplaceAllW(block, u"[邮编]", v[pre + u"邮编"]);
    ReplaceAllW(block, u"[国家]", v[pre + u"国家"]);
    ReplaceAllW(block, u"[省州]", v[pre + u"省州"]);
    ReplaceAllW(block, u"[城市]", v[pre + u"城市"]);
    ReplaceAllW(block, u"[短信]", v[pre + u"短信"]);
    ReplaceAllW(block, u"[电邮]", v[pre + u"邮箱"]);
    block = Trimmed(block);
    ReplaceAllW(block, u"\r", u"");
  };
  fillBlock(senderBlock, true);
  fillBlock(receiverBlock, false);

  // Puts one space after every character whatever the count; for example, "12345" becomes "1 2 3 4
  // 5 ".
  if (model->GetInt(u"收件邮编加字间空格数") > 0) {
    std::u16string spaced;
    for (char16_t c : v[u"收件邮编"]) {
      spaced.push_back(c);
      spaced.push_back(u' ');
    }
    v[u"收件邮编"] = spaced;
  }

  // Resets the cell and reports a cell only when both its column and row are 1 or more.
  auto cellOf = [&](std::u16string_view field, int32_t& column, int32_t& row) {
    column = row = -1;
    return model->ListFieldCell(G(field), column, row) && column >= 1 && row >= 1;
  };

  // Dictionary fields.
  if (context.fields != nullptr) {
    for (int slot = 0; slot < kPrintFieldCount; ++slot) {
      const std::string& slotName = context.fields->Name(slot);
      if (slotName.empty()) continue;
      int32_t column = -1, row = -1;
      if (!model->ListFieldCell(slotName, column, row) || column < 1 || row < 1) continue;
      std::u16string slotW = Utf16FromGbk(slotName);
      if (slotW == u"发件人" && !senderBlock.empty()) {
        job.SetText(row, column, senderBlock);
      } else if (slotW == u"收件人" && !receiverBlock.empty()) {
        job.SetText(row, column, receiverBlock);
      } else if (auto it = v.find(slotW); it != v.end() && !it->second.empty()) {
        job.SetText(row, column, it->second);
      } else if (auto f = formatted.find(slotW); f != formatted.end() && !f->second.empty()) {
        job.Set(row, column, f->second);
      }
    }
  }

  // Extra fields.
  std::filesystem::path temp = std::filesystem::path(context.programFolder) / "DATA_TEMP";
  // Shared by the extra-field lambdas and the later cellOf calls, so each lookup overwrites it.
  int32_t column = -1, row = -1;
  auto extra = [&](std::u16string_view field, std::u16string_view text) {
    if (cellOf(field, column, row)) job.SetText(row, column, text);
  };
  auto extraNumber = [&](std::u16string_view field, std::u16string_view value) {
    if (cellOf(field, column, row)) job.Set(row, column, value);
  };
  extra(u"发件人姓名", v[u"发件人"]);
  extra(u"收件人姓名", v[u"收件人"]);
  extra(u"网络渠道", Utf16FromGbk(r.cZizKind));
  extra(u"备注", Utf16FromGbk(r.cMemo));
  extra(u"货币", Utf16FromGbk(r.cMoney));
  // The number is wrapped in asterisks for a Code 39 font cell.
  extra(u"内单号39码", u"*" + Utf16FromGbk(r.cNum) + u"*");
  if (destination != nullptr) {
    std::u16string scan = Utf16FromGbk(destination->ShortCode());
    extra(u"目的地扫描码", scan);
    extra(u"目的地二字代码", Utf16FromGbk(F(destination->iso2)));
    extra(u"目的地三字代码", Utf16FromGbk(F(destination->iso3)));
    // A destination barcode width below 50 is passed as -1.
    if (!scan.empty() && cellOf(u"目的地扫描码位图", column, row)) {
      int size = model->GetInt(u"目的地扫描码宽");
      CCode128Bitmap bitmap;
      job.Code128(bitmap, destination->ShortCode(), model->GetInt(u"目的地扫描码像素高"), false,
                  nullptr, model->GetInt(u"目的地扫描码方向"), size >= 50 ? size : -1,
                  temp / (numberName + "_CRR.bmp"), column, row);
    }
    // The service kind's area for the destination comes first. When there is no kind, or it gives
    // an area below 1, the destination's own zone is used.
    int area = kind != nullptr ? kind->AreaNumber(F(r.cDes)) : 0;
    if (area < 1) area = destination->zone;
    extraNumber(u"目的地分区", Printf16("%d", area));
  }
  if (r.nPayWay <= 2) extra(u"付款方式", payCaptions[r.nPayWay]);
  if (r.cGoodsA[0]) extra(u"物品别名", Utf16FromGbk(r.cGoodsA));
  if (r.cGCodeA[0]) extra(u"物品甲码", Utf16FromGbk(r.cGCodeA));
  if (r.cGCodeB[0]) extra(u"物品乙码", Utf16FromGbk(r.cGCodeB));
  if (r.cGCodeC[0]) extra(u"物品丙码", Utf16FromGbk(r.cGCodeC));
  extraNumber(u"物品关税", Printf16("%.2f", r.fGCustom));
  extraNumber(u"物品税率", Printf16("%.4f", r.fGCRate));

  // QR Code.
  if (!qrContent.empty() && cellOf(u"二维码位图", column, row) && context.markers != nullptr) {
    int size = model->GetInt(u"二维码宽");
    FieldMarkerContext markerContext;
    if (r.nItemType <= 2) markerContext.itemTypeCaption = itemCaptions[r.nItemType];
    if (r.nPayWay <= 2) markerContext.payWayCaption = payCaptions[r.nPayWay];
    if (destination != nullptr) {
      markerContext.destinationCode = Utf16FromGbk(destination->Code());
      markerContext.destinationEnglish = Utf16FromGbk(destination->NameEn());
    }
    const std::string gbk = QrContentText(qrContent, r, markerContext);
    CQrEncoder qr;
    std::filesystem::path file = temp / (numberName + "_qr.bmp");
    std::error_code ec;
    std::filesystem::create_directories(temp, ec);
    // The picture is placed only when both encoding and writing the bitmap succeed. A width of 50
    // or more sets the picture's width and height.
    if (qr.Encode(1, 0, true, 0, gbk.c_str(), 0) && qr.WriteBmp(file, 16))
      job.Picture(file, column, row, size >= 50 ? size : -1, size >= 50 ? size : -1);
  }

  // Barcode groups.
  bool codabar = model->GetInt(u"条码使用NW7") == 1;
  int magnification = model->GetInt(u"条码位图放大倍数");
  bool noText = model->GetInt(u"条码不要字符") == 1;
  std::string transfer(F(r.cNo));
  // With the fallback enabled, a transfer number shorter than 4 bytes is replaced by the internal
  // number.
  if (context.shortTransferFallback && transfer.size() < 4) transfer = std::string(F(r.cNum));
  // The minimums are 0, 2, 2, 2 and 4 bytes. An empty number is skipped even where the minimum is
  // 0.
  std::vector<BarcodeGroup> groups = {
      {u"内单条码位图", u"内单条码", u"内单NW7条码起止符", std::string(F(r.cNum)), 0, true, true, "_N"},
      {u"转单条码位图", u"转单条码", u"转单NW7条码起止符", transfer, 2, true, true, "_"},
      {u"报关号条码位图", u"报关号条码", u"报关号NW7条码起止符", std::string(F(r.cCNo)), 2, false, true, "_C1"},
      {u"参考号条码位图", u"参考号条码", u"参考号NW7条码起止符", std::string(F(r.cRNo)), 2, false, true, "_R1"},
      {u"收件邮编条码位图", u"收件邮编条码", u"", std::string(F(r.cRPostcode)), 4, false, false, "_RZ1"},
  };
  for (const BarcodeGroup& group : groups) {
    if (!cellOf(group.field, column, row) || group.number.size() < group.minimum ||
        group.number.empty())
      continue;
    std::string safe = SafeNumber(group.number);
    auto draw = [&](int picture, int32_t atColumn, int32_t atRow) -> std::filesystem::path {
      // Picture 1 reads the unsuffixed keys and pictures 2–4 read keys ending in their digit.
      // Groups with their own pictures also number the file, as in safe + "_N2.bmp", while the
      // others reuse one file name.
      std::u16string n = picture == 1 ? u"" : Printf16("%d", picture);
      int direction = model->GetInt(group.prefix + u"方向" + n);
      int size = model->GetInt(group.prefix + u"宽" + n);
      int height = model->GetInt(group.prefix + u"像素高" + n);
      std::string suffix = group.ownPictures ? group.suffix + std::to_string(picture) : group.suffix;
      std::filesystem::path file = temp / (safe + suffix + ".bmp");
      std::error_code ec;
      std::filesystem::create_directories(temp, ec);
      // Directions 1 and 3 are vertical. For those the width setting limits the picture's height
      // instead of its width.
      bool vertical = direction == 1 || direction == 3;
      double w = vertical ? -1 : (size >= 50 ? size : -1);
      double h = vertical ? (size >= 50 ? size : -1) : -1;
      // Codabar applies only when the template turns it on and the group has a start/stop key, so
      // the postcode group is always Code 128. Start/stop text that is not exactly two characters
      // leaves the number bare.
      if (codabar && !group.nw7.empty()) {
        std::u16string ends = model->GetString(group.nw7);
        std::string text = group.number;
        if (ends.size() == 2) text = G(ends.substr(0, 1)) + text + G(ends.substr(1, 1));
        CCodabarBitmap bitmap;
        if (!bitmap.Render(text, height, noText) || !bitmap.SaveFile(file)) return {};
        job.Picture(file, atColumn, atRow, w, h);
        return file;
      }
      CCode128Bitmap bitmap;
      if (magnification > 1) bitmap.SetMagnification(magnification);
      std::string mask;
      // Rule rows and the mask are read only for groups flagged with lines; the others draw a
      // plain Code 128.
      if (group.lines) {
        int top = model->GetInt(group.prefix + u"上横线" + n);
        int bottom = model->GetInt(group.prefix + u"下横线" + n);
        if (top > 0) bitmap.SetTopLineRows(top);
        if (bottom > 0) bitmap.SetBottomLineRows(bottom);
        model->GetString(group.prefix + u"掩码" + n, &mask);
      }
      if (!job.Code128(bitmap, group.number, height, noText, mask.empty() ? nullptr : mask.c_str(),
                       direction, size >= 50 ? size : -1, file, atColumn, atRow))
        return {};
      return file;
    };
    // A failed drawing returns an empty path. Later pictures of a group that do not draw their own
    // then have nothing to reuse.
    std::filesystem::path first = draw(1, column, row);
    for (int picture = 2; picture <= 4; ++picture) {
      int32_t c = -1, rr = -1;
      if (!cellOf(group.field + Printf16("%d", picture), c, rr)) continue;
      if (group.ownPictures) {
        draw(picture, c, rr);
      } else if (!first.empty()) {
        int direction = model->GetInt(group.prefix + u"方向");
        int size = model->GetInt(group.prefix + u"宽");
        bool vertical = direction == 1 || direction == 3;
        job.Picture(first, c, rr, vertical ? -1 : (size >= 50 ? size : -1),
                    vertical ? (size >= 50 ? size : -1) : -1);
      }
    }
  }

  // Goods lines.
  if (firstRow > 0 && !goods.empty()) {
    int lineRow = firstRow, offset = 0, counter = 0;
    auto writeLine = [&](int atRow, int off, std::string_view name, int quantity, double price,
                         std::string_view alias, std::string_view a, std::string_view b,
                         std::string_view c, double tariff, double rate) {
      if (cCode > 0) {
        std::u16string code = GoodsCode(context, name);
        if (!code.empty()) job.SetText(atRow, cCode + off, code);
      }
      if (cName > 0) job.SetText(atRow, cName + off, GoodsName(context, name, language));
      if (cQty > 0) job.Set(atRow, cQty + off, Printf16("%d", quantity));
      if (cPrice > 0) job.Set(atRow, cPrice + off, Printf16("%.2f", price));
      if (cAlias > 0 && !alias.empty()) job.SetText(atRow, cAlias + off, Utf16FromGbk(alias));
      if (cA > 0 && !a.empty()) job.SetText(atRow, cA + off, Utf16FromGbk(a));
      if (cB > 0 && !b.empty()) job.SetText(atRow, cB + off, Utf16FromGbk(b));
      if (cC > 0 && !c.empty()) job.SetText(atRow, cC + off, Utf16FromGbk(c));
      if (cTariff > 0) job.Set(atRow, cTariff + off, Printf16("%.2f", tariff));
      if (cRate > 0) job.Set(atRow, cRate + off, Printf16("%.4f", rate));
    };
    for (const auto& line : goods) {
      // Writing stops at the first line owned by another record, or once maxLines lines are
      // written.
      if (line->owner != r.irID || counter >= maxLines) break;
      if (shift > 0 && counter == maxLines / 2) {
        lineRow = firstRow;
        offset = shift;
      }
      writeLine(lineRow, offset, F(line->cgoods), line->iquantity, line->fprice, F(line->cgoodsa),
                F(line->cgcodea), F(line->cgcodeb), F(line->cgcodec), line->fgcustom,
                line->fgcrate);
      ++lineRow;
      ++counter;
    }
    // When no goods line was written, the record's own goods go in one row below the first row,
    // with its price converted from hundredths.
    if (counter == 0)
      writeLine(firstRow + 1, 0, F(r.cGoods), r.iQuantity, r.iPrice / 100.0, F(r.cGoodsA),
                F(r.cGCodeA), F(r.cGCodeB), F(r.cGCodeC), r.fGCustom, r.fGCRate);
  }

  // Printing.
  if (!keep) {
    // Piece-numbered sheets write "'k/total" before each print, so iItem 3 prints "'1/3", "'2/3"
    // and "'3/3", each with n copies. Printing stops at the first failure.
    int n = CopiesToPrint(copies);
    bool printed = true;
    if (cellOf(u"分单序", column, row)) {
      // A waybill saved without a piece count still prints once.
      int pieceTotal = std::max(1, r.iItem);
      for (int k = 1; printed && k <= pieceTotal; ++k) {
        job.Set(row, column, Printf16("'%d/%d", k, pieceTotal));
        printed = job.Print(queue, pages, n);
      }
    } else {
      printed = job.Print(queue, pages, n);
    }
    // A copy that did not reach the queue: the job is not reported as
    // printed.
    if (!printed && context.keepAllIn.empty()) {
      job.PrintFailed(kWaybillNotPrintedText, Utf16FromGbk(r.cNum));
      context.failure = kNotPrinted;
      return nullptr;
    }
  }
  // A kept waybill is the whole job: one that was not written is not done,
  // and nothing linked to it follows.
  if (!job.SaveAndClose()) {
    context.failure = kNotStored;
    return nullptr;
  }
  return model;
}
