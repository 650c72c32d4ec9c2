// A sheet of parcel labels: one label per record (or per piece), placed
// across then down by the label layout, printed and removed.
#include <filesystem>
#include <map>

#include "common/TextCodec.h"
#include "print/Code128Bitmap.h"
#include "print/LabelLayout.h"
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

// Fills one spreadsheet sheet with up to capacity labels taken from the front of ids, then prints
// it, or keeps it in a folder when the context says so. Each record is loaded and its texts are
// gathered into three maps. Every label cell the layout names is written from those maps, with
// barcode and QR pictures drawn to bitmap files first. In per-piece mode the piece cursor gives
// one label per piece and may leave a record half done for the next call. The label serial number
// lives in a function-local static shared by all calls, and only serialStart resets it.
int32_t& LabelSerialNumber() {
  static int32_t serial = 0;
  return serial;
}

namespace {

// A sender or receiver block with its tags replaced; the trailing tags are
// emptied when the block already holds their value.
std::u16string FillBlock(std::u16string block,
                         const std::vector<std::pair<std::u16string, std::u16string>>& plain,
                         const std::vector<std::pair<std::u16string, std::u16string>>& once) {
  // Plain tags are always replaced by their value, whether or not it is empty.
  for (const auto& [tag, value] : plain) ReplaceAllW(block, tag, value);
  for (const auto& [tag, value] : once) {
    // A trailing tag is dropped when its value already appears in the block, e.g. a city already
    // written inside the address, so it is not shown twice; an empty value never counts as
    // present.
    bool present = !value.empty() && block.find(value) != std::u16string::npos;
    ReplaceAllW(block, tag, present ? std::u16string() : value);
  }
  return Trimmed(block);
}

}  // namespace

int RenderLabelSheet(const PrintContext& context, std::vector<int32_t>& ids, int capacity,
                     int& pieceCursor, int& pieceCount, int copies, const CLabelLayout& layout,
                     int serialStart) {
  // The context lock is held for the whole sheet, so two jobs on one context never interleave
  // their record loads or their changes to the serial number.
  std::lock_guard guard(*context.lock);
  // A negative serialStart leaves the counter where the last sheet left it.
  if (serialStart >= 0) LabelSerialNumber() = serialStart;
  CTemplateModel* model = layout.Template();
  // failure is set before each step that can stop the sheet, so an early return leaves the reason
  // of that step.
  context.failure = kNoTemplate;
  if (model == nullptr) return 0;
  // A capacity below one still yields a sheet of one label.
  if (capacity < 1) capacity = 1;
  // What the caller passed, given back when the sheet does not print.
  const std::vector<int32_t> startIds = ids;
  const int startCursor = pieceCursor;

  // A kept sheet goes into the keep folder; otherwise the workbook is a temporary one under the
  // program's DATA_TEMP folder.
  std::u16string workbook =
      !context.keepAllIn.empty()
          ? TemporaryWorkbook(context.keepAllIn, "BILL_")
          : TemporaryWorkbook(context.programFolder + "DATA_TEMP", "BILL_");
  CSheetJob job(context, workbook, !context.keepAllIn.empty());
  context.failure = kNoWorkbook;
  if (!job.Create(u"BILL", model->Workbook())) return 0;
  context.failure = kPrintDone;
  // Printer kind 2 is the label printer; without a selector the queue is empty.
  std::u16string queue = context.selectPrinter ? context.selectPrinter(2, model->Name()) : u"";

  int pages = model->GetInt(u"打印页数");
  // The template's page count is used only for a one-label sheet; e.g. 3 pages with capacity 4
  // prints 1 page.
  pages = (pages >= 1 && capacity <= 1) ? pages : 1;
  int language = model->GetInt(u"物品名称语言选择");
  int magnification = model->GetInt(u"条码位图放大倍数");
  bool noText = model->GetInt(u"条码不要字符") == 1;
  bool upper = model->GetInt(u"全部转换大写") == 1;
  bool flatten = model->GetInt(u"换行转空格") == 1;
  std::u16string senderBlockText = model->GetBlock(u"发件人定义");
  std::u16string receiverBlockText = model->GetBlock(u"收件人定义");
  std::u16string qrText = model->GetBlock(u"二维码定义");
  ReplaceAllW(senderBlockText, u"\r", u"");
  ReplaceAllW(receiverBlockText, u"\r", u"");
  std::filesystem::path temp = std::filesystem::path(context.programFolder) / "DATA_TEMP";
  std::error_code ec;
  // The error_code overload keeps a failed directory creation from throwing; picture writes into
  // that folder then fail on their own.
  std::filesystem::create_directories(temp, ec);

  std::vector<int32_t> unloadable;
  std::vector<std::u16string> sheetNumbers;  // the waybills with a label here
  int k = 0;
  // k counts the labels placed on this sheet and is also the label index the layout uses to find
  // each label's cells.
  while (!ids.empty() && k < capacity) {
    InputWaybillRecord input{};
    PieceList pieces;
    GoodsList goods;
    int32_t id = ids.front();
    if (context.Load(id, input, pieces, goods) == 0) {
      // A record that cannot be loaded leaves the queue and is reported
      // below; the sheet goes on with the next one.
      unloadable.push_back(id);
      ids.erase(ids.begin());
      // In per-piece mode the next record starts again at piece 1.
      if (pieceCursor >= 1) pieceCursor = 1;
      continue;
    }
    const WaybillRecord& r = input.waybill;
    sheetNumbers.push_back(Utf16FromGbk(r.cNum));
    // pieceCount tells the caller how many labels this record takes: its piece count in per-piece
    // mode, otherwise one.
    pieceCount = pieceCursor >= 1 ? r.iItem : 1;
    const DestinationRecord* destination =
        context.findDestination ? context.findDestination(F(r.cDes)) : nullptr;
    CServiceKind* kind = context.findServiceKind ? context.findServiceKind(F(r.cZizKind)) : nullptr;
    std::string numberName = SafeNumber(F(r.cNum));

    // Texts.
    std::u16string sName = Utf16FromGbk(r.cSender), sUnit = Utf16FromGbk(r.cSUnit), sCity = Utf16FromGbk(r.cSCity),
                   sProvince = Utf16FromGbk(r.cSProvince), sCountry = Utf16FromGbk(r.cSCountry), sAddr = Utf16FromGbk(r.cSAddr),
                   sPost = Utf16FromGbk(r.cSPostcode);
    // Receiver texts go through Decoded while the sender's go through Utf16FromGbk; the postcode
    // is converted with Utf16FromGbk on both sides.
    std::u16string rName = Decoded(r.cReceiver), rUnit = Decoded(r.cRUnit),
                   rCity = Decoded(r.cRCity), rProvince = Decoded(r.cRProvince),
                   rCountry = Decoded(r.cRCountry), rAddr = Decoded(r.cRAddr),
                   rPost = Utf16FromGbk(r.cRPostcode);
    // Carriage returns are dropped before line feeds become spaces, so a CR LF pair gives a single
    // space.
    if (flatten) {
      for (std::u16string* a : {&sAddr, &rAddr}) {
        ReplaceAllW(*a, u"\r", u"");
        ReplaceAllW(*a, u"\n", u" ");
      }
    }
    if (upper) {
      for (std::u16string* t : {&sName, &sUnit, &sCity, &sProvince, &sCountry, &sAddr, &sPost,
                                &rName, &rUnit, &rCity, &rProvince, &rCountry, &rAddr, &rPost})
        *t = Upper(*t);
    }
    // The texts of the label (the record's, the destination's, captions),
    // written as text; the blocks carry the plain texts.  The values the
    // renderer formats itself (amounts, weights, counts, the date) go in
    // `formatted`, written as the sheet reads them.
    std::map<std::u16string, std::u16string> v, formatted;
    v[u"网络渠道"] = Utf16FromGbk(r.cZizKind);
    v[u"发件人姓名"] = sName;
    // A definition shorter than six code units is not used; the block is then the sender's name
    // alone.
    v[u"发件人"] = senderBlockText.size() >= 6
                       ? FillBlock(senderBlockText,
                                   {{u"[发件人]", sName}, {u"[单位]", sUnit}, {u"[地址]", sAddr},
                                    {u"[电话]", Utf16FromGbk(r.cSPhone)}, {u"[邮编]", sPost},
                                    {u"[短信]", Utf16FromGbk(r.cSSms)}, {u"[电邮]", Utf16FromGbk(r.cSEMail)}},
                                   {{u"[国家]", sCountry}, {u"[省州]", sProvince}, {u"[城市]", sCity}})
                       : sName;
    v[u"发件单位"] = sUnit;
    v[u"发件城市"] = sCity;
    v[u"发件省州"] = sProvince;
    v[u"发件国家"] = sCountry;
    v[u"发件地址"] = sAddr;
    v[u"发件电话"] = Utf16FromGbk(r.cSPhone);
    v[u"发件邮编"] = sPost;
    v[u"发件短信"] = Utf16FromGbk(r.cSSms);
    v[u"发件邮箱"] = Utf16FromGbk(r.cSEMail);
    v[u"收件人姓名"] = rName;
    v[u"收件人"] = receiverBlockText.size() >= 6
                       ? FillBlock(receiverBlockText,
                                   {{u"[目的地]", Utf16FromGbk(r.cDes)}, {u"[收件人]", rName}, {u"[单位]", rUnit},
                                    {u"[地址]", rAddr}, {u"[短信]", Utf16FromGbk(r.cRSms)},
                                    {u"[电邮]", Utf16FromGbk(r.cREMail)}},
                                   {{u"[邮编]", rPost}, {u"[电话]", Utf16FromGbk(r.cRPhone)},
                                    {u"[国家]", rCountry}, {u"[省州]", rProvince}, {u"[城市]", rCity}})
                       : rName;
    v[u"收件单位"] = rUnit;
    v[u"收件地址"] = rAddr;
    v[u"收件城市"] = rCity;
    v[u"收件省州"] = rProvince;
    v[u"收件国家"] = rCountry;
    v[u"收件电话"] = Utf16FromGbk(r.cRPhone);
    v[u"收件邮编"] = rPost;
    v[u"收件短信"] = Utf16FromGbk(r.cRSms);
    v[u"收件邮箱"] = Utf16FromGbk(r.cREMail);
    formatted[u"收客户费"] = Printf16("'%.2f", r.fAmount);
    if (destination != nullptr) {
      v[u"目的地编码"] = Utf16FromGbk(destination->Code());
      v[u"目的地英文"] = Utf16FromGbk(destination->NameEn());
      v[u"目的地扫描码"] = Utf16FromGbk(destination->ShortCode());
      v[u"目的地二字代码"] = Utf16FromGbk(F(destination->iso2));
      v[u"目的地三字代码"] = Utf16FromGbk(F(destination->iso3));
      // The service kind's area number wins; zero or below falls back to the destination's own
      // zone.
      int area = kind != nullptr ? kind->AreaNumber(F(r.cDes)) : 0;
      if (area < 1) area = destination->zone;
      formatted[u"目的地分区"] = Printf16("%d", area);
    }
    formatted[u"入重"] = Printf16("%.3fkg", r.fWeight);
    formatted[u"业务日期"] = Printf16("'%d-%02d-%02d", r.year, r.month, r.day);
    v[u"出发地"] = Utf16FromGbk(r.cAddrFrom);
    v[u"目的地"] = Utf16FromGbk(r.cDes);
    v[u"物品描述"] = Utf16FromGbk(r.cGoods);
    v[u"物品包装"] = Utf16FromGbk(r.cPack);
    v[u"托运备注"] = Utf16FromGbk(r.cTransNote);
    formatted[u"留用数"] = Printf16("%d", r.iReserve);
    v[u"留用串"] = Utf16FromGbk(r.cReserve);
    v[u"备用一"] = Utf16FromGbk(r.cBy1);
    v[u"备用二"] = Utf16FromGbk(r.cBy2);
    v[u"备用三"] = Utf16FromGbk(r.cBy3);
    v[u"备用四"] = Utf16FromGbk(r.cBy4);
    v[u"备用五"] = Utf16FromGbk(r.cBy5);
    // The number in asterisks, the start and stop characters of a Code 39 barcode.
    v[u"内单号39码"] = u"*" + Utf16FromGbk(r.cNum) + u"*";
    v[u"标签"] = Utf16FromGbk(r.cMark);
    v[u"所属部门"] = Utf16FromGbk(r.cDepart);
    PutAddressLines(v, u"收件地址", F(r.cRAddr));
    PutAddressLines(v, u"发件地址", F(r.cSAddr));
    static const char16_t* kItemCaptions[3] = {u"文件", u"包裹", u"防水袋"};
    static const char16_t* kPayCaptions[3] = {u"月结", u"现付", u"到付"};
    // A type or pay way above 2 has no caption and leaves these fields unwritten.
    if (r.nItemType <= 2) v[u"文件√"] = kItemCaptions[r.nItemType];
    if (r.nPayWay <= 2) v[u"月结√"] = kPayCaptions[r.nPayWay];
    formatted[u"称重"] = Printf16("%.3fkg", r.fWeightb);
    v[u"结算指示"] = Utf16FromGbk(r.cPayDir);
    formatted[u"声明价值"] = Printf16("'%.2f", r.iDValue / 100.0);
    formatted[u"投保价值"] = Printf16("'%.2f", r.iIValue / 100.0);
    formatted[u"件数"] = Printf16("%d", r.iItem);
    // The amount is written as freight due only when the pay way is 2, the third caption.
    if (r.nPayWay == 2) formatted[u"到付运费"] = Printf16("'%.2f", r.fAmount);
    // An amount below 0.01 leaves the field unwritten rather than showing zero.
    if (r.fGoods >= 0.01) formatted[u"代收货款"] = Printf16("'%.2f", r.fGoods);
    formatted[u"物品关税"] = Printf16("%.2f", r.fGCustom);
    formatted[u"物品税率"] = Printf16("%.4f", r.fGCRate);
    formatted[u"物品数量"] = Printf16("'%d", r.iQuantity);
    formatted[u"物品单价"] = Printf16("'%.2f", r.iPrice / 100.0);
    v[u"备注"] = Utf16FromGbk(r.cMemo);
    if (context.places != nullptr) {
      // Languages 1 and 2 choose the dictionary's two translations; any other value keeps the
      // goods text as recorded.
      v[u"物品名称1"] = language == 1   ? Utf16FromGbk(context.places->Translate(F(r.cGoods)))
                        : language == 2 ? Utf16FromGbk(context.places->TranslateToEnglish(F(r.cGoods)))
                                        : Utf16FromGbk(r.cGoods);
      if (auto code = context.places->CodeOfPlace(F(r.cGoods))) v[u"物品编码1"] = Utf16FromGbk(*code);
    } else {
      v[u"物品名称1"] = Utf16FromGbk(r.cGoods);
    }
    formatted[u"物品数量1"] = Printf16("%d", r.iQuantity);
    formatted[u"物品价格1"] = Utf16FromGbk(r.cMoney) + Printf16("%.2f", r.iPrice / 100.0);
    // Texts written even when empty.
    std::map<std::u16string, std::u16string> always = {
        {u"内部单号", Utf16FromGbk(r.cNum)}, {u"转运单号", Utf16FromGbk(r.cNo)},
        {u"参考号", Utf16FromGbk(r.cRNo)},   {u"报关单号", Utf16FromGbk(r.cCNo)},
        {u"物品别名", Utf16FromGbk(r.cGoodsA)},          {u"物品甲码", Utf16FromGbk(r.cGCodeA)},
        {u"物品乙码", Utf16FromGbk(r.cGCodeB)},          {u"物品丙码", Utf16FromGbk(r.cGCodeC)}};

    // One label per loop: piece labels of a record repeat from here.
    for (;;) {
      int column = -1, row = -1;
      if (context.fields != nullptr) {
        // Each dictionary slot with a name and a cell on label k is written once: always wins over
        // v, and v over formatted, when a name is in several maps.
        for (int slot = 0; slot < kPrintFieldCount; ++slot) {
          const std::u16string& slotName = context.fields->NameW(slot);
          if (slotName.empty() || !layout.FieldCellAt(slot, column, row, k)) continue;
          if (auto a = always.find(slotName); a != always.end()) {
            job.SetText(row, column, a->second);
          } else if (auto it = v.find(slotName); it != v.end() && !it->second.empty()) {
            job.SetText(row, column, it->second);
          } else if (auto f = formatted.find(slotName); f != formatted.end() && !f->second.empty()) {
            job.Set(row, column, f->second);
          }
        }
      }
      auto cellOf = [&](std::u16string_view field, int& c, int& rr) {
        // A field counts as found only when the layout knows it and both its column and row are 1
        // or more.
        return layout.CellOfField(GbkFromWide(field), c, rr, k) != 0 && c >= 1 && rr >= 1;
      };
      // The named fields the dictionary has no slot for ("网络渠道",
      // "收件人姓名", "物品名称1" ...) are found by their list name.
      auto unslotted = [&](const std::u16string& name) {
        return context.fields == nullptr || context.fields->SlotOf(GbkFromWide(name)) < 0;
      };
      // Names that have a dictionary slot were written by the slot loop above, so these loops skip
      // them.
      for (const auto& [name, value] : always)
        if (unslotted(name) && cellOf(name, column, row)) job.SetText(row, column, value);
      for (const auto& [name, value] : v)
        if (!value.empty() && unslotted(name) && cellOf(name, column, row))
          job.SetText(row, column, value);
      for (const auto& [name, value] : formatted)
        if (!value.empty() && unslotted(name) && cellOf(name, column, row))
          job.Set(row, column, value);
      // Destination scan code picture.
      if (destination != nullptr && !destination->ShortCode().empty() &&
          cellOf(u"目的地扫描码位图", column, row)) {
        CCode128Bitmap bitmap;
        int size = model->GetInt(u"目的地扫描码宽");
        // Each picture file name carries the waybill number and k, so each label on the sheet has
        // its own bitmap; a width below 50 lets the picture keep its natural size.
        job.Code128(bitmap, destination->ShortCode(), model->GetInt(u"目的地扫描码像素高"), false,
                    nullptr, model->GetInt(u"目的地扫描码方向"), size >= 50 ? size : -1,
                    temp / (numberName + "_RR" + std::to_string(k) + ".bmp"), column, row);
      }
      // QR Code.
      if (!qrText.empty() && context.markers != nullptr && cellOf(u"二维码位图", column, row)) {
        FieldMarkerContext markerContext;
        if (r.nItemType <= 2) markerContext.itemTypeCaption = kItemCaptions[r.nItemType];
        if (r.nPayWay <= 2) markerContext.payWayCaption = kPayCaptions[r.nPayWay];
        if (destination != nullptr) {
          markerContext.destinationCode = Utf16FromGbk(destination->Code());
          markerContext.destinationEnglish = Utf16FromGbk(destination->NameEn());
        }
        const std::string gbk = QrContentText(qrText, r, markerContext);
        int size = model->GetInt(u"二维码宽");
        CQrEncoder qr;
        std::filesystem::path file = temp / (numberName + "_qr" + std::to_string(k) + ".bmp");
        // The picture is placed only when both the encoding and the bitmap write succeed;
        // otherwise the cell gets no QR code.
        if (qr.Encode(1, 0, true, 0, gbk.c_str(), 0) && qr.WriteBmp(file, 16))
          job.Picture(file, column, row, size >= 50 ? size : -1, size >= 50 ? size : -1);
      }
      // Barcode groups.
      std::string transfer(F(r.cNo));
      // A transfer number shorter than four characters is replaced by the inner number.
      if (transfer.size() < 4) transfer = std::string(F(r.cNum));
      struct Group {
        const char16_t* field;
        const char16_t* prefix;
        std::string number;
        size_t minimum;
        bool own;
        bool lines;
        const char* suffix;
      };
      // Groups marked own have up to three pictures, each read with its own settings (keys
      // suffixed 2 and 3). The others have up to four pictures that share the first picture's
      // settings and bitmap.
      for (const Group& g :
           {Group{u"内单条码位图", u"内单条码", std::string(F(r.cNum)), 0, true, true, "_N"},
            Group{u"转单条码位图", u"转单条码", transfer, 2, true, true, "_Z"},
            Group{u"参考号条码位图", u"参考号条码", std::string(F(r.cRNo)), 2, false, true, "_R8"},
            Group{u"报关号条码位图", u"报关号条码", std::string(F(r.cCNo)), 2, false, true, "_C9"},
            Group{u"收件邮编条码位图", u"收件邮编条码", std::string(F(r.cRPostcode)), 4, false, false,
                  "_RZIP"}}) {
        // A number shorter than its group's minimum draws no picture; e.g. a three-character
        // postcode is under the postcode's minimum of four.
        if (g.number.empty() || g.number.size() < g.minimum) continue;
        std::string safe = SafeNumber(g.number);
        std::filesystem::path shared;
        int last = g.own ? 3 : 4;
        for (int picture = 1; picture <= last; ++picture) {
          std::u16string n = picture == 1 ? u"" : Printf16("%d", picture);
          // With no cell for the first picture the whole group is skipped; a missing later cell
          // skips only that picture.
          if (!cellOf(std::u16string(g.field) + n, column, row)) {
            if (picture == 1) break;
            continue;
          }
          std::u16string keySuffix = g.own ? n : u"";
          int direction = model->GetInt(std::u16string(g.prefix) + u"方向" + keySuffix);
          int size = model->GetInt(std::u16string(g.prefix) + u"宽" + keySuffix);
          // Directions 1 and 3 turn the barcode upright, so the width setting then bounds the
          // height instead.
          bool vertical = direction == 1 || direction == 3;
          double w = vertical ? -1 : (size >= 50 ? size : -1);
          double h = vertical ? (size >= 50 ? size : -1) : -1;
          // A shared group reuses the bitmap already drawn and only places it again at this cell's
          // size.
          if (!g.own && !shared.empty()) {
            job.Picture(shared, column, row, w, h);
            continue;
          }
          CCode128Bitmap bitmap;
          if (magnification >= 2) bitmap.SetMagnification(magnification);
          std::string mask;
          if (g.lines) {
            int top = model->GetInt(std::u16string(g.prefix) + u"上横线" + keySuffix);
            int bottom = model->GetInt(std::u16string(g.prefix) + u"下横线" + keySuffix);
            if (top > 0) bitmap.SetTopLineRows(top);
            if (bottom > 0) bitmap.SetBottomLineRows(bottom);
            model->GetString(std::u16string(g.prefix) + u"掩码" + keySuffix, &mask);
          }
          std::string suffix = g.own ? std::string(g.suffix) + std::to_string(picture) : g.suffix;
          std::filesystem::path file = temp / (safe + suffix + std::to_string(k) + ".bmp");
          // shared is set only when drawing succeeds, so a failed first picture is drawn again at
          // the next cell.
          if (job.Code128(bitmap, g.number,
                          model->GetInt(std::u16string(g.prefix) + u"像素高" + keySuffix), noText,
                          mask.empty() ? nullptr : mask.c_str(), direction, size >= 50 ? size : -1,
                          file, column, row))
            shared = file;
        }
      }
      // Piece order and serial number.
      if (cellOf(u"分单序", column, row))
        job.Set(row, column, Printf16("'%d/%d", std::max(pieceCursor, 1), r.iItem));
      // A serialStart of -2 gives every label on the sheet the same serial number.
      if (serialStart != -2) ++LabelSerialNumber();
      if (cellOf(u"序号", column, row)) job.Set(row, column, Printf16("%d", LabelSerialNumber()));
      ++k;
      // Per-piece trace: with 3 pieces, cursor 1 and capacity 2, pieces 1 and 2 fill the sheet and
      // the record stays at the front with cursor 3. The next call prints piece 3; the cursor
      // passes 3, goes back to 1, and the record leaves the queue.
      if (pieceCursor >= 1) {
        ++pieceCursor;
        if (pieceCursor <= r.iItem) {
          if (k >= capacity) break;
          continue;
        }
        pieceCursor = 1;
      }
      // A record leaves the queue only after its last label.
      ids.erase(ids.begin());
      break;
    }
  }

  // A sheet without a label is neither printed nor reported as printed; a
  // sheet counts as printed only when all its copies reached the queue.
  bool notPrinted = k > 0 && context.keepAllIn.empty() &&
                    !job.Print(queue, pages, CopiesToPrint(copies));
  // On a failed print the operator is told the waybill numbers on this sheet. ids and the cursor
  // go back to what the caller passed, so the same labels can be tried again.
  if (notPrinted) {
    std::u16string numbers;
    for (const std::u16string& number : sheetNumbers)
      numbers += (numbers.empty() ? u"" : u", ") + number;
    job.PrintFailed(kLabelsNotPrintedText, numbers);
    ids = startIds;
    pieceCursor = startCursor;
  }
  // A kept sheet is the whole job: one that was not written is not done.
  const bool stored = job.SaveAndClose();
  // Unloadable ids are reported after the sheet is closed, whether or not it printed.
  if (!unloadable.empty()) {
    std::u16string list;
    for (int32_t id : unloadable) list += (list.empty() ? u"" : u", ") + Printf16("%d", id);
    std::u16string text = context.Text(22101);
    ReplaceAllW(text, u"%1", list);
    context.Message(text);
  }
  // A failed write undoes the whole sheet, so the unloadable ids erased from the queue are put
  // back with the rest.
  if (!stored) {
    ids = startIds;
    pieceCursor = startCursor;
    context.failure = kNotStored;
    return 0;
  }
  // A sheet whose records could none be loaded has printed nothing, yet
  // the run goes on with the ids after them: only those records were lost.
  if (k == 0 && !unloadable.empty()) {
    context.failure = kRecordMissing;
    return 1;
  }
  // An empty sheet with nothing unloadable, as when ids was empty, counts as not printed.
  context.failure = k > 0 && !notPrinted ? kPrintDone : kNotPrinted;
  return k > 0 && !notPrinted ? 1 : 0;
}
