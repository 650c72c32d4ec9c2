// The manifest's sheet writer: every layout's rows, the totals row, the
// header cells and the goods groups, written into a cell sink.
#include "consolidation/AwbManifest.h"


#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "common/DateTime.h"
#include "common/FieldCheck.h"
#include "common/GbkText.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/Md5.h"
#include "common/SafeFileName.h"
#include "common/SettingsText.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "consolidation/AwbEditor.h"
#include "consolidation/AwbManifestParts.h"
#include "office/ExcelSession.h"
#include "print/TemplateModel.h"
#include "refdata/AwbBagLists.h"
#include "refdata/DestinationTable.h"
#include "server/ServerLink.h"

namespace manifest {

using namespace detail;

// ---- The row writer ----

namespace {

// kStandard is the standard layout's row and kAcross the goods-across layout's single row per
// waybill. kFirst is a waybill's first goods-in-rows row and kFollowing its later rows, which
// carry only goods values.
enum class RowKind { kStandard, kAcross, kFirst, kFollowing };

// Writes cells of the current sheet row by template field name. Every helper resolves the name to
// a column and writes nothing when the template has no such field (column below 1).
class RowWriter {
 public:
  RowWriter(CellSink& sink, const CTemplateModel& model, const ManifestSettings& s,
            const ManifestForm& f, const DerivedValues& d, const ManifestLookups& l)
      : sink_(sink), model_(model), s_(s), f_(f), d_(d), l_(l) {}

  // Misses are cached too, so each field name is looked up in the template model once per writer.
  int Column(std::u16string_view name) {
    auto it = columns_.find(std::u16string(name));
    if (it != columns_.end()) return it->second;
    const int c = model_.ListFieldColumn(GbkFromWide(name));
    columns_.emplace(std::u16string(name), c);
    return c;
  }
  // The five helpers differ only in which sink call writes the cell.
  void Value(std::u16string_view name, const std::u16string& v) {
    if (int c = Column(name); c >= 1) sink_.Value(row_, c, v);
  }
  void RecordText(std::u16string_view name, const std::u16string& v) {
    if (int c = Column(name); c >= 1) sink_.RecordText(row_, c, v);
  }
  void Int(std::u16string_view name, int32_t v) {
    if (int c = Column(name); c >= 1) sink_.Integer(row_, c, v);
  }
  void Text(std::u16string_view name, std::u16string_view v) {
    if (int c = Column(name); c >= 1) sink_.Text(row_, c, v);
  }
  void Trim(std::u16string_view name, std::u16string_view v) {
    if (int c = Column(name); c >= 1) sink_.Trimmed(row_, c, v);
  }

  // One data row (kStandard, kAcross, kFirst) or a following row.
  void Write(const ManifestRow& w, RowKind kind, int sheetRow, int counter, ManifestTotals& t);
  // The goods values of one group of a goods line.
  void Group(const GoodsLine& g, int sheetRow, int offset);

 private:
  // Writes the goods cells and hands back quantity and price (price in hundredths) so Write can
  // compute the row's value.
  void Goods(const ManifestRow& w, RowKind kind, int32_t& quantity, int32_t& price);

  CellSink& sink_;
  const CTemplateModel& model_;
  const ManifestSettings& s_;
  const ManifestForm& f_;
  const DerivedValues& d_;
  const ManifestLookups& l_;
  std::unordered_map<std::u16string, int> columns_;
  // Set at the start of Write and Group, before any cell is written.
  int row_ = 0;
};

// A kFirst row with a joined line takes the line's values uncut. A standard row with a piece takes
// piece values where they are set. Every other case takes the row's own values, cut to 255 or 63
// characters.
void RowWriter::Goods(const ManifestRow& w, RowKind kind, int32_t& quantity, int32_t& price) {
  const bool up = s_.upper;
  const bool piece = kind == RowKind::kStandard && w.hasPiece;
  const JoinedLine& b = w.line;
  const bool line = kind == RowKind::kFirst && b.joined;
  // Piece text wins only when the row has a piece and that text is non-empty.
  auto pick = [&](const std::u16string& pieceText, const std::u16string& own) {
    return piece && !pieceText.empty() ? pieceText : own;
  };
  std::u16string goods = line ? b.cgoods : pick(w.piece.cgoods, Cut(w.cgoods, 255));
  std::u16string alias = line ? b.cgoodsa : pick(w.piece.cgoodsa, Cut(w.cgoodsa, 255));
  std::u16string codeA = line ? b.cgcodea : pick(w.piece.cgcodea, Cut(w.cgcodea, 63));
  std::u16string codeB = line ? b.cgcodeb : pick(w.piece.cgcodeb, Cut(w.cgcodeb, 63));
  std::u16string codeC = line ? b.cgcodec : pick(w.piece.cgcodec, Cut(w.cgcodec, 63));
  double duty = line ? b.fgcustom : w.fgcustom;
  double rate = line ? b.fgcrate : w.fgcrate;
  // Piece duty and rate override only when positive, and piece quantity and price only when at
  // least 1.
  if (piece && w.piece.fgcustom > 0) duty = w.piece.fgcustom;
  if (piece && w.piece.fgcrate > 0) rate = w.piece.fgcrate;
  quantity = line ? b.iquantity : w.iquantity;
  price = line ? b.unitPrice : w.iprice;
  if (piece && w.piece.iquantity >= 1) quantity = w.piece.iquantity;
  if (piece && w.piece.iprice >= 1) price = w.piece.iprice;
  Text(u"物品描述", Upper(goods, up));
  Text(u"中文物品描述", Upper(goods, up));
  Text(u"物品别名", Upper(alias, up));
  Text(u"外文物品描述", Upper(alias, up));
  Text(u"物品编码", Upper(codeA, up));
  Text(u"物品甲码", Upper(codeA, up));
  Text(u"物品乙码", Upper(codeB, up));
  Text(u"物品丙码", Upper(codeC, up));
  Value(u"物品关税", F16("%.2f", duty));
  Value(u"物品税率", F16("%.4f", rate));
  Int(u"数量", quantity);
  // Price is held in hundredths, e.g. 1250 shows as 12.50.
  Value(u"单价", F16("%.2f", price / 100.0));
  Value(u"物品数量", F16("%d", quantity));
  Value(u"物品单价", F16("%.2f", price / 100.0));
  // A kFirst row always takes the joined line's net weight, joined or not, while its other goods
  // values fall back to the row's own.
  const double net = kind == RowKind::kFirst ? w.line.fgweight : w.fgweight;
  Value(u"物品净重", F16("%.3f", net));
}

// Following rows write only goods values and add only their value to the totals. All other kinds
// write the full waybill and add pieces, weights, amounts and the waybill id.
void RowWriter::Write(const ManifestRow& w, RowKind kind, int sheetRow, int counter,
                      ManifestTotals& t) {
  row_ = sheetRow;
  const bool up = s_.upper;
  Value(u"序号", F16("%d", counter));

  if (kind == RowKind::kFollowing) {
    const JoinedLine& b = w.line;
    Text(u"物品描述", Upper(Cut(b.cgoods, 255), up));
    Text(u"中文物品描述", Upper(Cut(b.cgoods, 255), up));
    Text(u"外文物品描述", Upper(Cut(b.cgoodsa, 255), up));
    Text(u"物品别名", Upper(Cut(b.cgoodsa, 255), up));
    Text(u"物品编码", Upper(Cut(b.cgcodea, 63), up));
    Text(u"物品甲码", Upper(Cut(b.cgcodea, 63), up));
    Text(u"物品乙码", Upper(Cut(b.cgcodeb, 63), up));
    Text(u"物品丙码", Upper(Cut(b.cgcodec, 63), up));
    Value(u"物品关税", F16("%.2f", b.fgcustom));
    Value(u"物品税率", F16("%.4f", b.fgcrate));
    Value(u"物品净重", F16("%.3f", b.fgweight));
    // A row without a joined line has no quantity (not the query's -1).
    const int32_t quantity = b.joined ? b.iquantity : 0;
    // Unit price and value are still written without a joined line, with the value then 0.
    if (b.joined) Int(u"数量", quantity);
    Value(u"单价", F16("%.2f", b.unitPrice / 100.0));
    // E.g. quantity 3 at 450 hundredths gives 13.50.
    const double value = static_cast<double>(quantity) * b.unitPrice / 100.0;
    Value(u"价值", F16("%.2f", value));
    t.value += value;
    return;
  }

  const bool goodsLayout = kind != RowKind::kStandard;
  const bool piece = kind == RowKind::kStandard && w.hasPiece;
  const PieceValues& p = w.piece;
  // Dimensions (cm), then the row's pieces.
  int32_t dims[3] = {0, 0, 0};
  // Piece dimensions are used only for a piece of a multi-item row; otherwise they are parsed from
  // the clwh text.
  if (piece && w.iitem >= 2) {
    dims[0] = p.ilong;
    dims[1] = p.iwidth;
    dims[2] = p.iheight;
  } else {
    DimensionsOf(w.clwh, dims);
  }
  // Goods layouts count at least one piece, and a piece row counts exactly one.
  int32_t pieces = w.iitem;
  if (goodsLayout && pieces < 1) pieces = 1;
  if (piece) pieces = 1;
  // Weights (kg).
  double weights[3] = {w.fweights, w.fweight, w.fweightb};
  const char letter = FindVolumeDivisorCode(GbkFromWide(Cut(w.clwh, 15)));
  // The piece's chargeable grams go into the first two weights and its actual grams into the
  // third. Without a chargeableGrams lookup, 1500 g gives 1.5 kg in all three.
  if (piece && p.iweight >= 1) {
    const int32_t grams =
        l_.chargeableGrams ? l_.chargeableGrams(p.ilong, p.iwidth, p.iheight, p.iweight,
                                                static_cast<uint8_t>(p.npercent), letter)
                           : p.iweight;
    weights[0] = weights[1] = grams * 0.001;
    weights[2] = p.iweight * 0.001;
  } else if (piece && w.iitem >= 2) {
    for (double& v : weights) v /= w.iitem;
  }

  // t.pieces does not yet include this row, so the package number sees only the pieces written
  // before it.
  RecordText(u"包号", PackageNumber(w, s_, d_.packageDate, t.pieces, pieces));
  Int(u"件数", pieces);
  Int(u"留用数", w.ireserve);
  Text(u"留用串", Cut(w.creserve, 30));
  Text(u"总单号", f_.awbNumber);
  Text(u"总单前置码", d_.prefix);
  Text(u"总单主单号", d_.mainNumber);
  Text(u"出发机场", d_.departure);
  Text(u"目的机场", d_.arrival);
  Text(u"航班号", d_.flightNumber);
  Text(u"航班前缀", d_.flightPrefix);
  Text(u"航班数码", d_.flightDigits);
  Text(u"日期数字", d_.day);
  Text(u"月份缩写", d_.month);
  const std::u16string senderCompany = Cut(w.csunitname, 127);
  // The company name is used when present, and the person's name otherwise; the receiver below
  // works the same way.
  Text(u"发件单位或姓名", Upper(senderCompany.empty() ? Cut(w.csender, 30) : senderCompany, up));
  const std::u16string receiverCompany = Cut(w.cunitname, 255);
  Trim(u"收件单位或姓名", Upper(receiverCompany.empty() ? Cut(w.creceiver, 63) : receiverCompany, up));
  static constexpr const char16_t* kSpare[5] = {u"备用一", u"备用二", u"备用三", u"备用四", u"备用五"};
  // The fifth spare field is cut to 255 characters, the first four to 63.
  for (int i = 0; i < 5; ++i) Text(kSpare[i], Cut(w.cby[i], i < 4 ? 63 : 255));
  Text(u"发件证照号", Cut(w.csidcard, 30));
  Text(u"收件证照号", Cut(w.cridcard, 30));
  Text(u"提货", w.nsendway != 0 ? u"送货" : u"自提");
  Value(u"业务日期", Cut(w.ddate, 10));
  Value(u"录单日期", Cut(w.dsysdate, 10));
  Int(u"长", dims[0]);
  Int(u"宽", dims[1]);
  Int(u"高", dims[2]);
  Text(u"转单号", piece && !p.cno.empty() ? p.cno : Cut(w.cserviceno, 30));
  Text(u"内单号", Cut(w.cnum, 30));
  Text(u"参考号", piece && !p.crno.empty() ? p.crno : Cut(w.crno, 30));
  Text(u"报关号", Cut(w.ccno, 30));
  Text(u"内控码", Cut(w.ccode, 3));
  Text(u"标签", Cut(w.cmark, 15));
  Text(u"包装", Cut(w.cpacking, 30));
  Text(u"托运备注", Cut(w.ctransnote, 63));
  Text(u"客户账号", Cut(w.caccount, 30));
  Text(u"客户简称", Cut(w.cbrief, 15));
  Text(u"客户组别", Cut(w.ckind, 15));
  if (w.isid >= 1) {
    if (l_.supplierName) {
      const std::u16string name = l_.supplierName(w.isid);
      if (!name.empty()) Text(u"服务商名称", name);
    }
    if (l_.supplierAccount) {
      const std::u16string account = l_.supplierAccount(w.isid);
      if (!account.empty()) Text(u"服务商账号", account);
    }
  }
  Text(u"快递类别", Cut(w.cemskind, 15));
  Value(u"快件类型", ItemTypeText(w.nitemtype, s_, l_));
  Text(u"发件单位", Upper(senderCompany, up));
  const std::u16string address = Upper(Cut(w.csaddr, 127), up);
  Text(u"发件地址", address);
  // Wrapping is done only when the template has at least one of the three line columns. The sender
  // wraps at the settings width and the receiver at 30.
  if (Column(u"发件地址1") >= 1 || Column(u"发件地址2") >= 1 || Column(u"发件地址3") >= 1) {
    WrappedLines lines;
    WrapTextLines(address, lines, s_.addressWidth, 3);
    Text(u"发件地址1", lines[0]);
    Text(u"发件地址2", lines[1]);
    Text(u"发件地址3", lines[2]);
  }
  Text(u"发件人姓名", Upper(Cut(w.csender, 30), up));
  Text(u"发件电话", Cut(w.csphone, 63));
  Text(u"发件短信", Cut(w.csmsnumber, 22));
  Text(u"发件邮编", Cut(w.cspostcode, 15));
  Text(u"发件国家", Upper(Cut(w.cscountry, 63), up));
  Text(u"发件省州", Upper(Cut(w.csprovince, 30), up));
  Text(u"发件城市", Upper(Cut(w.cscity, 63), up));
  Text(u"发件邮箱", Cut(w.csemail, 63));
  Text(u"收件人姓名", Upper(Cut(w.creceiver, 63), up));
  Text(u"收件单位", Upper(receiverCompany, up));
  const std::u16string receiverAddress = Upper(Cut(w.caddr, 255), up);
  Trim(u"收件地址", receiverAddress);
  if (Column(u"收件地址1") >= 1 || Column(u"收件地址2") >= 1 || Column(u"收件地址3") >= 1) {
    WrappedLines lines;
    WrapTextLines(receiverAddress, lines, 30, 3);
    Trim(u"收件地址1", lines[0]);
    // Receiver lines two and three are written only when the wrap produced them.
    if (!lines[1].empty()) Trim(u"收件地址2", lines[1]);
    if (!lines[2].empty()) Trim(u"收件地址3", lines[2]);
  }
  Text(u"收件电话", Cut(w.cphone, 63));
  Text(u"收件短信", Cut(w.crsms, 22));
  Text(u"收件邮编", Cut(w.cpostcode, 15));
  Text(u"收件国家", Upper(Cut(w.ccountry, 127), up));
  Text(u"收件省州", Upper(Cut(w.cprovince, 63), up));
  Text(u"收件城市", Upper(Cut(w.ccity, 127), up));
  Text(u"收件邮箱", Cut(w.cremail, 63));
  Text(u"出发地", Upper(Cut(w.caddrfrom, 63), up));
  Text(u"目的地", Upper(Cut(w.cdes, 63), up));
  const std::string destinationName = GbkFromWide(Cut(w.cdes, 63));
  // The code fields are written only when the destination is found, and the zone only when its
  // lookup and column exist and it returns 0 or more.
  if (const DestinationRecord* dest =
          l_.destination ? l_.destination(destinationName) : nullptr) {
    Text(u"目的地编码", WideFromGbk(dest->Code()));
    Text(u"目的地扫描码", WideFromGbk(dest->ShortCode()));
    Text(u"目的地英文", WideFromGbk(dest->NameEn()));
    Text(u"目的地二字代码", WideFromGbk(stationcache::FieldText(dest->iso2, sizeof dest->iso2)));
    Text(u"目的地三字代码", WideFromGbk(stationcache::FieldText(dest->iso3, sizeof dest->iso3)));
    if (l_.zone && Column(u"目的地分区") >= 1) {
      const int zone = l_.zone(GbkFromWide(Cut(w.cemskind, 15)), dest->Name());
      if (zone >= 0) Value(u"目的地分区", F16("%d", zone));
    }
  }
  Text(u"站点", Cut(w.cstation, 15));
  std::u16string volume = Cut(w.clwh, 15);
  // A piece with all three dimensions rebuilds the text as "L*W*H", e.g. "40*30*20", followed by
  // the divisor letter when there is one. Text shorter than 5 characters is not written.
  if (piece && p.ilong >= 1 && p.iwidth >= 1 && p.iheight >= 1) {
    volume = F16("%d*%d*%d", p.ilong, p.iwidth, p.iheight);
    if (letter != 0) volume.push_back(static_cast<char16_t>(letter));
  }
  if (volume.size() >= 5) Text(u"泡重", volume);
  Value(u"重量", WeightText(weights[0], s_));
  Value(u"入重", WeightText(weights[1], s_));
  Value(u"称重", WeightText(weights[2], s_));
  int32_t quantity = 0, price = 0;
  Goods(w, kind, quantity, price);
  // Cash-on-delivery is written only in the standard layout.
  if (!goodsLayout && w.hasGoodsOnDelivery) Value(u"代收货款", F16("%.2f", w.fgoods));
  // Uses the piece's or line's quantity and price from Goods, e.g. 2 × 1999 gives 39.98.
  const double value = static_cast<double>(quantity) * price / 100.0;
  Value(u"价值", F16("%.2f", value));
  RecordText(u"发件人", SenderBlock(w, s_));
  // The receiver block is written only when the settings define one.
  if (!s_.receiverBlock.empty()) Trim(u"收件人", ReceiverBlock(w, s_));
  Text(u"货币", Cut(w.cmoney, 3));
  Text(u"产地", Cut(w.corigin, 3));
  const int payment = CLanguageTable::AwbPaymentCodeIndex(Cut(w.cpaydir, 3));
  // Only indices 0 to 6 select a payment text; any other code leaves the cell empty.
  if (payment >= 0 && payment < 7) Text(u"结算", s_.paymentTexts[payment]);
  // Yen amounts are written as whole units with the hundredths truncated, e.g. 123456 gives "1234"
  // where other currencies give "1234.56".
  const bool yen = Cut(w.cmoney, 3) == u"JPY";
  auto money = [yen](int32_t hundredths) {
    return yen ? F16("%d", hundredths / 100) : F16("%.2f", hundredths / 100.0);
  };
  Value(u"声明价", money(w.idvalue));
  Value(u"保价", money(w.iivalue));
  Text(u"备注", Blanks(Cut(w.cmemo, 255), s_.lineFeedsToBlanks));
  Text(u"总ＥＴＤ", f_.etd);
  Text(u"总ＥＴＡ", f_.eta);
  Text(u"总报关号", f_.declarationNo);
  Text(u"总申报日期", f_.declarationDate);
  Text(u"总海关三字代码", f_.customsCode);
  Text(u"总运输方式", f_.transportMode);
  Text(u"总贸易方式", f_.tradeMode);
  Text(u"总重量单位", s_.weightUnit);
  Text(u"袋号", Cut(w.cxno, 30));
  Text(u"袋序", Cut(w.corder, 30));
  Text(u"袋特控码", Cut(w.chno, 30));
  Value(u"袋重", WeightText(w.bagWeight, s_));
  Text(u"袋出发机场", Cut(w.bagFrom, 63));
  Text(u"袋目的机场", Cut(w.bagDes, 63));
  Text(u"袋出发站点", Cut(w.bagStation, 15));
  Text(u"袋目的站点", Cut(w.bagStationD, 15));
  Text(u"袋装袋类型", Cut(w.bagType, 15));
  Text(u"袋标签", Cut(w.bagMark, 15));
  Text(u"袋托运备注", Cut(w.bagTransNote, 63));
  static constexpr const char16_t* kBagSpare[5] = {u"袋备用1", u"袋备用2", u"袋备用3", u"袋备用4",
                                                   u"袋备用5"};
  for (int i = 0; i < 5; ++i) Text(kBagSpare[i], Cut(w.bagBy[i], i < 4 ? 63 : 255));

  // The template's quoted literals, then the extension columns.
  for (int n = 1;; ++n) {
    std::u16string literal;
    const int32_t column = model_.GetLiteralListEntry(n, literal);
    if (column < 1) break;
    sink_.Literal(row_, column, literal);
  }
  for (int i = 0; i < 5; ++i) {
    // Produces field names numbered 1 to 5 for the five amount and note extensions.
    Value(F16("金额扩展%u", i + 1), F16("%.3f", w.fex[i]));
    Text(F16("注解扩展%u", i + 1), Cut(w.cex[i], 127));
  }

  // Declared and insured values stay in hundredths here; the totals row divides them.
  ++t.dataRows;
  t.pieces += pieces;
  for (int i = 0; i < 3; ++i) t.weights[i] += weights[i];
  t.value += value;
  t.declared += w.idvalue;
  t.insured += w.iivalue;
  t.waybills.push_back(w.irid);
}

// Writes one goods line under the first group's column names, shifted right by offset columns. The
// value is quantity times fprice, e.g. 3 × 12.5 gives 37.50.
void RowWriter::Group(const GoodsLine& g, int sheetRow, int offset) {
  row_ = sheetRow;
  const bool up = s_.upper;
  // The offset is applied only to a column the template has; a missing name writes nothing.
  auto put = [&](std::u16string_view name, auto write) {
    const int c = Column(name);
    if (c >= 1) write(c + offset);
  };
  auto text = [&](std::u16string_view name, const std::u16string& v) {
    put(name, [&](int c) { sink_.Text(row_, c, v); });
  };
  auto value = [&](std::u16string_view name, const std::u16string& v) {
    put(name, [&](int c) { sink_.Value(row_, c, v); });
  };
  text(u"①组物品描述", Upper(Cut(g.cgoods, 63), up));
  text(u"①组中文物品描述", Upper(Cut(g.cgoods, 63), up));
  text(u"①组外文物品描述", Upper(Cut(g.cgoodsa, 63), up));
  text(u"①组物品别名", Upper(Cut(g.cgoodsa, 63), up));
  text(u"①组物品编码", Upper(Cut(g.cgcodea, 63), up));
  text(u"①组物品甲码", Upper(Cut(g.cgcodea, 63), up));
  put(u"①组物品数量", [&](int c) { sink_.Integer(row_, c, g.iquantity); });
  value(u"①组物品单价", F16("%.2f", g.fprice));
  value(u"①组物品价值", F16("%.2f", g.iquantity * g.fprice));
  text(u"①组物品乙码", Upper(Cut(g.cgcodeb, 63), up));
  text(u"①组物品丙码", Upper(Cut(g.cgcodec, 63), up));
  value(u"①组物品关税", F16("%.2f", g.fgcustom));
  value(u"①组物品税率", F16("%.4f", g.fgcrate));
  value(u"①组物品净重", F16("%.3f", g.fgweight));
}

}  // namespace

// Checks 12 first-group names; the group duty and rate columns are not among them, so a template
// with only those gives false.
bool HasGroupColumns(const CTemplateModel& model) {
  static constexpr const char16_t* kNames[] = {
      u"①组物品描述", u"①组中文物品描述", u"①组外文物品描述", u"①组物品别名", u"①组物品编码",
      u"①组物品甲码", u"①组物品数量", u"①组物品单价", u"①组物品价值", u"①组物品乙码",
      u"①组物品丙码", u"①组物品净重"};
  for (const char16_t* name : kNames)
    if (model.ListFieldColumn(GbkFromWide(name)) >= 1) return true;
  return false;
}

// The order is fixed: data rows from the template's first list row, then the totals row right
// after them, then the header cells, whose texts can use the totals, and last the goods groups
// across the rows recorded earlier.
ManifestTotals WriteManifest(CellSink& sink, const CTemplateModel& model,
                             const ManifestSettings& s, const ManifestForm& form,
                             const DerivedValues& d, const HeaderValues& h,
                             const std::vector<ManifestRow>& rows,
                             const std::vector<GoodsLine>* goods, const ManifestLookups& l) {
  RowWriter writer(sink, model, s, form, d, l);
  ManifestTotals t;
  int first = model.FirstListRow();
  if (first < 1) first = 1;
  int current = first;
  int counter = 1;
  // goods-across: the first sheet row of each waybill, in row order.
  std::vector<std::pair<int32_t, int>> recorded;
  // Goods groups are placed only in the goods-across layout and only when the template has group
  // columns.
  const bool record = s.layout == Layout::kGoodsAcross && HasGroupColumns(model);
  // goods-in-rows with goods lines: the bag item whose rows carry the
  // waybill's goods lines; the lines are not repeated for its other items.
  std::map<int32_t, int32_t> linesItem;
  std::set<int32_t> seen;
  for (const ManifestRow& w : rows) {
    RowKind kind = RowKind::kStandard;
    if (s.layout == Layout::kGoodsAcross) {
      // One row per waybill, at its first bag item: its goods go across.
      if (!seen.insert(w.irid).second) continue;
      kind = RowKind::kAcross;
    }
    if (s.layout == Layout::kGoodsInRows) {
      // Without piece rows, only rows at the same bag position as the waybill's first one are
      // kept. E.g. irid 7 at wpos 1, 2, 1 loses its wpos 2 row.
      if (!s.pieceRows) {
        auto [it, added] = linesItem.emplace(w.irid, w.wpos);
        if (!added && it->second != w.wpos) continue;
      }
      // A waybill's values are written (and counted) once: its rows in a
      // later bag follow as rows of their own goods.
      kind = seen.insert(w.irid).second ? RowKind::kFirst : RowKind::kFollowing;
    }
    // Inserting before writing shifts the template's rows below down, so nothing beneath the list
    // is overwritten.
    if (s.insertRows) sink.InsertRow(current);
    writer.Write(w, kind, current, counter, t);
    if (record) recorded.emplace_back(w.irid, current);
    // Counter and sheet row advance together only for rows that are written.
    ++counter;
    ++current;
    ++t.sheetRows;
  }

  // The totals row.
  if (s.insertRows) sink.InsertRow(current);
  t.totalsRow = current;
  auto total = [&](std::u16string_view name, auto write) {
    const int c = writer.Column(name);
    if (c >= 1) write(c);
  };
  total(u"件数", [&](int c) { sink.Integer(current, c, t.pieces); });
  total(u"重量", [&](int c) { sink.Value(current, c, WeightText(t.weights[0], s)); });
  total(u"入重", [&](int c) { sink.Value(current, c, WeightText(t.weights[1], s)); });
  total(u"称重", [&](int c) { sink.Value(current, c, WeightText(t.weights[2], s)); });
  total(u"价值", [&](int c) { sink.Value(current, c, F16("%.2f", t.value)); });
  // Declared and insured totals always show two decimals, yen included.
  total(u"声明价", [&](int c) { sink.Value(current, c, F16("%.2f", t.declared / 100.0)); });
  total(u"保价", [&](int c) { sink.Value(current, c, F16("%.2f", t.insured / 100.0)); });

  // The header cells.
  // Typed in as the template's texts, but a leading apostrophe that a
  // value brought (a record's or the form's text) stays.
  for (const TemplateItem& item : model.HeaderItems()) {
    // HeaderText receives the totals, which is why the header cells are written after the rows.
    const std::u16string own = StringFromFieldText(item.text);
    const std::u16string text = HeaderText(own, form, d, h, t, l);
    if (text.starts_with(u'\'') && !own.starts_with(u'\''))
      sink.RecordText(item.row, item.column, text);
    else
      sink.Value(item.row, item.column, text);
  }

  // The goods lines across the groups of each waybill's first row.
  if (record && goods != nullptr) {
    int32_t currentId = 0;
    int sheetRow = 0;
    int group = 0;
    bool skip = false;
    bool started = false;
    for (const GoodsLine& g : *goods) {
      if (!started || g.irid != currentId) {
        started = true;
        currentId = g.irid;
        group = 0;
        auto it = std::find_if(recorded.begin(), recorded.end(),
                               [&](const auto& r) { return r.first == g.irid; });
        skip = it == recorded.end();
        if (!skip) {
          sheetRow = it->second;
          recorded.erase(it);
        }
      }
      if (skip || group >= s.groupCount) continue;
      writer.Group(g, sheetRow, group * s.groupShift);
      ++group;
    }
  }
  return t;
}

}  // namespace manifest
