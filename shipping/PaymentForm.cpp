/*
 * Holds the payment form's state and carries out its operations. It loads a customer's account,
 * reads the customer's payments a page at a time, and loads one payment together with its waybill
 * records. It moves records between the unpaid list and the payment's list, keeping each list's
 * amount and weight sums in step with its rows. The server is reached only through a PaymentLink;
 * ServerPaymentLink runs each request inside WaitForWork. The environment may supply the clock,
 * the language table, currency rates and a command-flag callback. Most operations end with Notify,
 * and a successful save or delete reloads the customer, which starts a new payment.
 */
#include "shipping/PaymentForm.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "common/DateTime.h"
#include "common/GbkText.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "platform/MessageBox.h"
#include "platform/QtWaitForWork.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "server/ServerLinkSupport.h"
#include "ui/RequestFailure.h"

namespace payment {

namespace {

// A PaymentLink over a CServerLink held by reference, so that link must outlive this object. Each
// call blocks in WaitForWork while the request runs, and a non-positive result from the link comes
// back as an empty reply, so callers see failure as an empty string.
class ServerPaymentLink : public PaymentLink {
 public:
  explicit ServerPaymentLink(CServerLink& link) : link_(link) {}
  std::string Query(std::string_view sql, const std::vector<uint32_t>& types) override {
    return platform::WaitForWork([&] {
      std::string reply;
      if (link_.SqlQuery(sql, types, &reply, CServerLink::kReplyCapacity) <= 0) reply.clear();
      return reply;
    });
  }
  std::string Execute(std::string_view sql, const std::vector<uint32_t>& types) override {
    return platform::WaitForWork([&] {
      std::string reply;
      // Execute passes a fixed 65536-byte reply limit, where Query uses the link's kReplyCapacity.
      if (link_.SqlExecute(sql, types, &reply, 65536) <= 0) reply.clear();
      return reply;
    });
  }
  std::u16string LastErrorText() override { return link_.LastErrorText(); }

 private:
  CServerLink& link_;
};

// Uses snprintf with two decimals, so 1000 gives "1000.00" and -12.5 gives "-12.50". The output is
// plain ASCII, which is why widening it char by char is enough.
std::u16string Fixed2(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", v);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Strips only space, tab, CR and LF from both ends, so "  12\r\n" gives "12". An all-blank text
// gives an empty string.
std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

// Uppercases ASCII a–z only; every other character, including full-width letters, is left as it
// is.
std::u16string Upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return s;
}

// Trims, keeps at most 31 characters, converts to GBK and hands the result to atof. Text that does
// not start with a number reads as 0, and "2x" reads as 2.
double ValueOf(std::u16string_view text) {
  const std::string ascii = GbkFromWide(Trim(text).substr(0, 31));
  return std::atof(ascii.c_str());
}

// A money box read as the save reads it: a plain decimal ("1000", "-12.5")
// or blank (0).  False for any other text ("1,000.00", full-width digits,
// "100元"), which the save refuses and the conversions leave alone.
bool ReadMoneyBox(std::u16string_view text, Cents& out) {
  // Zero is set first, so a blank box reads as zero cents.
  out = 0;
  const std::u16string trimmed = Trim(text);
  return trimmed.empty() || ParseCents(trimmed, out);
}

// "%1 must be a number." with the box's caption, as the waybill save says it.
constexpr int32_t kTextNotANumber = 610000;

std::u16string Int(int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

// The caller owns the returned link, and the CServerLink passed in must outlive it.
std::unique_ptr<PaymentLink> MakeServerPaymentLink(CServerLink& link) {
  return std::make_unique<ServerPaymentLink>(link);
}

// A linear scan that returns the position of the first row with that irid, or -1 when no row has
// it.
int RecordList::Find(int32_t irid) const {
  for (size_t k = 0; k < rows.size(); ++k)
    if (rows[k].irid == irid) return static_cast<int>(k);
  return -1;
}

namespace {

// The moves of many rows, each in one pass over the lists: the rows of
// `from` at `picked` (positions, in the order they go) leave it, the others
// keep their order.
std::vector<RecordRow> TakeRows(RecordList& from, const std::vector<size_t>& picked) {
  // The positions must be distinct and inside the list. For rows A B C D with picked {2,0}, this
  // returns C A and leaves B D.
  std::vector<RecordRow> moved;
  moved.reserve(picked.size());
  std::vector<bool> gone(from.rows.size(), false);
  for (size_t k : picked) {
    gone[k] = true;
    // The list's sums drop by each row taken, so amount and weight stay equal to the totals of the
    // rows that remain.
    from.amount -= from.rows[k].amount;
    from.weight -= from.rows[k].weight;
    moved.push_back(std::move(from.rows[k]));
  }
  // Compacts the survivors in place, shifting each kept row down over the gaps, then cuts off the
  // tail.
  size_t kept = 0;
  for (size_t k = 0; k < from.rows.size(); ++k) {
    if (gone[k]) continue;
    if (kept != k) from.rows[kept] = std::move(from.rows[k]);
    ++kept;
  }
  from.rows.erase(from.rows.begin() + static_cast<std::ptrdiff_t>(kept), from.rows.end());
  return moved;
}

// Adds the rows to `to`, above its rows or below them, in the order given.
void PutRows(RecordList& to, std::vector<RecordRow>&& rows, bool atTop) {
  // The sums are added before the rows are moved in, because the moved-from rows could no longer
  // be read.
  for (const RecordRow& row : rows) {
    to.amount += row.amount;
    to.weight += row.weight;
  }
  // The whole block goes in at one spot and keeps its order. For example, inserting C A at the top
  // of X Y gives C A X Y.
  auto at = atTop ? to.rows.begin() : to.rows.end();
  to.rows.insert(at, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

// The positions of the rows with the given ids, in the order of the ids; an
// id listed twice takes the next row with that id, as a look-up after each
// move would.
std::vector<size_t> PositionsOf(const RecordList& list, const std::vector<int32_t>& irids) {
  // Each id's positions are pushed from the highest index down, so back() is the lowest unused
  // one. For rows with irids [7,5,7] and ids {7,7,9}, the 7s pick positions 0 and then 2, and 9 is
  // skipped, giving {0,2}.
  std::unordered_map<int32_t, std::vector<size_t>> at;
  for (size_t k = list.rows.size(); k-- > 0;) at[list.rows[k].irid].push_back(k);
  std::vector<size_t> picked;
  for (int32_t id : irids) {
    auto it = at.find(id);
    if (it == at.end() || it->second.empty()) continue;
    picked.push_back(it->second.back());
    it->second.pop_back();
  }
  return picked;
}

}  // namespace

// The currency starts as the environment's default, or "CNY" when none is set, and the page box
// starts at "1".
CPaymentForm::CPaymentForm(PaymentLink& link, PaymentEnvironment env)
    : link_(link), env_(std::move(env)) {
  currency = env_.defaultCurrency.empty() ? u"CNY" : env_.defaultCurrency;
  fields.pageBox = u"1";
}

// Without a language table in the environment, the application's table is used.
const CLanguageTable& CPaymentForm::Language() const {
  return env_.language ? *env_.language : AppLanguage();
}

// The env_.now hook fixes the clock when it is set; otherwise the local time comes from
// localtime_r.
std::tm CPaymentForm::Now() const {
  if (env_.now) return env_.now();
  std::time_t t = std::time(nullptr);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

// Shows the text for the given id with an empty caption.
int CPaymentForm::Message(int32_t textId, unsigned flags) {
  return platform::ShowMessageBox(Language().Text(textId), {}, flags);
}

int CPaymentForm::MessageText(std::u16string_view text, std::u16string_view caption,
                              unsigned flags) {
  return platform::ShowMessageBox(text, caption, flags);
}

// Only calls the view's `changed` callback, and does nothing when no callback is set.
void CPaymentForm::Notify() {
  if (changed) changed();
}

// ---- loads ----

int CPaymentForm::LoadCustomer(int32_t icid) {
  // If the customer reply does not read, message 330041 is shown and 0 is returned, with none of
  // the form's state touched.
  const std::string reply = link_.Query(CustomerSql(icid), CustomerTypes());
  CustomerAccount c;
  if (!ReadCustomer(reply, c)) {
    Message(330041);
    return 0;
  }
  // The receivable sum and the payment count each come from column "0" of their own query. If a
  // reply has several rows, the last one wins; if it has none, the value ReadCustomer set stays.
  ForEachRow(link_.Query(ReceivableSumSql(icid), SumTypes()),
             [&](JsonRowIndex& row) { c.receivable = row.GetDouble("0", 0); });
  ForEachRow(link_.Query(PaymentCountSql(icid), CountTypes()),
             [&](JsonRowIndex& row) { c.payments = row.GetInt("0", 0); });
  account = c;
  customerId = icid;
  customerName = c.name;
  paymentCount = c.payments;
  customerTitle = CustomerTitle(c, Language());
  customerSummary = CustomerSummary(c, Language());
  UpdatePagingLabel();
  // With DictOn(139), the unpaid waybills are not fetched at all. Both lists are emptied and their
  // summaries are rebuilt from the empty lists. Otherwise the unpaid list is read in chunks of
  // 5000.
  if (DictOn(139)) {
    unpaid.Clear();
    payList.Clear();
    UpdateListSummaries();
  } else {
    LoadUnpaidRecords(5000);
  }
  // The page box goes back to 1 before ShowPaymentPage, so a newly loaded customer opens on the
  // first page of payments.
  fields.pageBox = u"1";
  NewPayment();
  ShowPaymentPage();
  return 1;
}

// Both lists are emptied, so the records of a previously loaded payment do not linger beside the
// new unpaid list.
void CPaymentForm::LoadUnpaidRecords(int chunk) {
  unpaid.Clear();
  payList.Clear();
  const int32_t icid = customerId;
  // The whole chunked load runs on a worker while the window keeps
  // painting; the rows join the list here, on the window's thread.
  std::vector<RecordRow> rows = LoadAllChunks(
      [&](uint32_t after) { return link_.Query(UnpaidChunkSql(chunk, icid, after), RecordTypes()); });
  // The sums are rebuilt from scratch out of the rows read, because Clear reset them.
  for (RecordRow& row : rows) {
    unpaid.amount += row.amount;
    unpaid.weight += row.weight;
    unpaid.rows.push_back(std::move(row));
  }
  unpaidSummary = ListSummary(Language(), unpaid.Count(), unpaid.amount, unpaid.weight);
  // The payment list's summary is blanked rather than recomputed for the empty list.
  payListSummary.clear();
  Notify();
}

// `fetch` is given the irid after which the next chunk starts. LoadRecordChunks clears `whole`
// when the list stops short, and the rows read up to that point are still returned.
std::vector<RecordRow> CPaymentForm::LoadAllChunks(
    const std::function<std::string(uint32_t afterIrid)>& fetch, pagedlist::ListState* read) const {
  const CLanguageTable& language = Language();
  bool whole = true;
  std::vector<RecordRow> rows = platform::WaitForWork([&] {
    std::vector<RecordRow> read;
    LoadRecordChunks(fetch, language, [&](RecordRow&& row) { read.push_back(std::move(row)); }, &whole);
    return read;
  });
  // A list that stops short is said with the rows it holds: its sums are
  // those rows' only.
  if (!whole)
    platform::ShowMessageBox(language.TextWithNumber(kListIncompleteText, static_cast<int>(rows.size())), {},
                             platform::kMbOk | platform::kMbIconWarning);
  // The caller's list state records whether the list is whole and how many rows it has;
  // LoadPaymentRecords keeps this in payListRead for SavePayment to check.
  if (read != nullptr) *read = pagedlist::ListState{whole, static_cast<int>(rows.size())};
  return rows;
}

void CPaymentForm::UpdateListSummaries() {
  payListSummary = ListSummary(Language(), payList.Count(), payList.amount, payList.weight);
  unpaidSummary = ListSummary(Language(), unpaid.Count(), unpaid.amount, unpaid.weight);
}

// Paging is offered only when the customer has more payments than kPaymentsPerPage.
void CPaymentForm::UpdatePagingLabel() {
  pagingText = PagingText(Language(), paymentCount, pageShown);
  pageTurnEnabled = paymentCount > kPaymentsPerPage;
}

// Does nothing without a customer. Otherwise the page's rows and the marked payment are reset
// before reading.
void CPaymentForm::ShowPaymentPage() {
  if (customerId <= 0) return;
  paymentRows.clear();
  markedPayment = 0;
  // With no payments, the list stays empty and only Notify runs; NewPayment is not called on this
  // path.
  if (paymentCount <= 0) {
    Notify();
    return;
  }
  const int pages = PageCount(paymentCount);
  // The page number comes from the page box and is clamped to the page count, so a box holding
  // text that is not a number reads as 0 before clamping.
  const int page = ClampPage(static_cast<int>(ValueOf(fields.pageBox)), pages);
  // The page is read to its end however the server cuts its replies; one
  // that stops short is said with the rows it shows.
  // By the page's order: newest payment date first, then highest id.
  static constexpr pagedlist::KeyColumn kKey[] = {
      {"dpdate", "3", pagedlist::KeyColumn::kTime, 0, true}, {"ifid", "0", pagedlist::KeyColumn::kNumber, 0, true}};
  int taken = 0;
  JsonRowIndex row;
  const pagedlist::Outcome outcome = pagedlist::ReadByKey(
      [&](std::string_view after) {
        // An empty SQL string ends the reading once a full page has been taken.
        return taken >= kPaymentsPerPage ? std::string() : PaymentPageSql(customerId, page, paymentCount, taken, after);
      },
      [&](const std::string& sql, std::string& reply) {
        reply = link_.Query(sql, PaymentRowTypes());
        // The reply's length serves as the result, so an empty reply counts as a failed read.
        return static_cast<int>(reply.size());
      },
      kKey,
      [&](std::string_view object) {
        // One JsonRowIndex is reused for every object, re-pointed at each row before it is read.
        row.Reset(object);
        paymentRows.push_back(ReadPaymentRow(row, Language()));
        ++taken;
      });
  if (outcome.StoppedShort())
    platform::ShowMessageBox(Language().TextWithNumber(kListIncompleteText, taken), {},
                             platform::kMbOk | platform::kMbIconWarning);
  pageShown = page;
  // The box then holds NextPageBox(page, pages), which is what the next call will read.
  fields.pageBox = Int(NextPageBox(page, pages));
  UpdatePagingLabel();
  NewPayment();
}

// The station filter applies only when env_.stationGbk is set. Only the first row of the reply is
// used.
int CPaymentForm::LoadPayment(int32_t id, bool checkCustomer) {
  const bool station = !env_.stationGbk.empty();
  const std::string reply = link_.Query(PaymentLoadSql(id, station), PaymentLoadTypes());
  bool found = false;
  PaymentRow shown;
  int32_t rowCustomer = 0;
  std::u16string stamp, input, auditor, rowStation, dateText, money;
  double ffee = 0, ffeer = 0, fchg = 0;
  int type = 0, way = 0;
  std::u16string refNo, tag, acct, memo, docNo, invoice, handler;
  ForEachRow(reply, [&](JsonRowIndex& row) {
    if (found) return;
    found = true;
    shown = ReadPaymentRow(row, Language());
    ffee = row.GetDouble("1", 0);
    invoice = row.GetWString("2", 24);
    dateText = row.GetWString("3", 40);
    handler = row.GetWString("4", 32);
    input = row.GetWString("5", 32);
    memo = row.GetWString("6", 256);
    docNo = row.GetWString("7", 16);
    type = row.GetInt("8", 0);
    ffeer = row.GetDouble("9", 0);
    way = row.GetInt("10", 0);
    refNo = row.GetWString("11", 32);
    tag = row.GetWString("12", 16);
    acct = row.GetWString("13", 32);
    stamp = row.GetWString("14", 40);
    money = row.GetWString("15", 4);
    fchg = row.GetDouble("16", 0);
    rowCustomer = row.GetInt("17", 0);
    auditor = row.GetWString("18", 32);
    rowStation = row.GetWString("19", 16);
  });
  if (!found) {
    Message(330049);
    return 0;
  }
  // When a station is set, a payment that belongs to another station is refused with 330050.
  if (station && GbkFromWide(rowStation) != env_.stationGbk) {
    Message(330050);
    return 0;
  }
  // With checkCustomer, a payment of another customer first loads that customer. That load resets
  // the form and rereads the payment page, and if it fails the payment is not loaded.
  if (checkCustomer && rowCustomer != customerId && !LoadCustomer(rowCustomer)) return 0;

  auto at = std::find_if(paymentRows.begin(), paymentRows.end(),
                         [&](const PaymentRow& p) { return p.ifid == id; });
  // The payment's row is refreshed in place, or put at the top when the current page does not show
  // it, so the grid always lists it.
  if (at == paymentRows.end()) at = paymentRows.insert(paymentRows.begin(), shown);
  else *at = shown;
  if (checkCustomer) markedPayment = id;

  ifid = id;
  kind = type;
  fields.amount = Fixed2(ffee);
  fields.payWay = way;
  fields.refNo = refNo;
  fields.tag = tag;
  fields.account = acct;
  fields.memo = memo;
  fields.docNo = docNo;
  fields.invoice = invoice;
  fields.handler = handler;
  // Only kind 0 shows an owed amount, taken in cents as column 9 minus column 1. For example,
  // 120.00 and 100.00 give "20.00".
  fields.owed = type == 0 ? CentsText(CentsOf(ffeer) - CentsOf(ffee)) : u"0.00";
  fields.foreign = Fixed2(fchg);
  currency = money;
  rate = env_.currencyRate ? env_.currencyRate(money) : 1.0;
  foreignVisible = currency != env_.defaultCurrency;
  // The amount stays as stored: today's rate applies only when the
  // operator edits the foreign amount.
  std::u16string date = dateText.substr(0, 10);
  std::replace(date.begin(), date.end(), u'-', u'.');
  fields.date = date;

  locked = DictOn(95);
  audited = !Trim(auditor).empty();
  // Without HasRight(5, 0x40), a loaded payment is never editable. With it, PaymentEditable
  // decides from the payment's date, the edit span, the current time and whether the payment is
  // audited.
  if (!HasRight(5, 0x40)) {
    editable = false;
  } else {
    ParseYmd(dateText, loadedDate);
    editable = PaymentEditable(true, HasRight(0, 0x01), loadedDate, env_.editSpanDays, Now(),
                               audited);
  }
  titleColor = editable ? TitleColor::Red : TitleColor::DarkRed;
  titleText = Language().Text(editable ? 330052 : 330053) + Language().FeeTypeText(type) +
              Language().Text(330051) + u":" + Int(id);
  if (audited) titleText += u"*" + Language().Text(330054);
  // Both command flags follow `editable`, so save and delete are offered only for an editable
  // payment.
  if (env_.setCommandFlag) {
    env_.setCommandFlag(0, editable);
    env_.setCommandFlag(1, editable);
  }
  // Characters 2 to 15 of the stamp are shown; a stamp of two characters or fewer shows nothing
  // after the name.
  enteredBy = u"※" + input + u" " + (stamp.size() > 2 ? stamp.substr(2, 14) : std::u16string());
  LoadPaymentRecords();
  Notify();
  return 1;
}

// Runs only for a loaded payment. payListRead records whether the list came back whole, which
// SavePayment checks before sending it.
void CPaymentForm::LoadPaymentRecords() {
  if (ifid <= 0) return;
  payList.Clear();
  const uint32_t id = static_cast<uint32_t>(ifid);
  std::vector<RecordRow> rows = LoadAllChunks(
      [&](uint32_t after) { return link_.Query(PaymentRecordsSql(after, id), RecordTypes()); },
      &payListRead);
  for (RecordRow& row : rows) {
    payList.amount += row.amount;
    payList.weight += row.weight;
    payList.rows.push_back(std::move(row));
  }
  payListSummary = ListSummary(Language(), payList.Count(), payList.amount, payList.weight);
}

// ---- the payment on the form ----

void CPaymentForm::NewPayment() {
  locked = false;
  // `locked` is cleared first, so the lock check in ReturnAll does not stop it. An unsaved
  // payment's taken records go back to the unpaid list, while a loaded payment's records are
  // simply dropped because they belong to that payment.
  if (ifid == 0) ReturnAll();
  else payList.Clear();
  fields.amount = u"0.00";
  fields.foreign = u"0.00";
  fields.invoice.clear();
  fields.docNo.clear();
  fields.memo.clear();
  fields.refNo.clear();
  fields.account.clear();
  fields.tag.clear();
  fields.handler = env_.userName;
  char today[16];
  const std::tm now = Now();
  std::strftime(today, sizeof today, "%Y.%m.%d", &now);
  fields.date = std::u16string(today, today + std::char_traits<char>::length(today));
  fields.payWay = 0;
  fields.owed = u"0.00";
  payList.amount = 0;
  payList.weight = 0;
  payList.rows.clear();
  payListRead = {};
  ifid = 0;
  reserved = 0;
  kind = 0;
  audited = false;
  markedRecord = 0;
  // A new payment is editable only with HasRight(1, 0x20).
  editable = HasRight(1, 0x20);
  payListSummary.clear();
  titleColor = TitleColor::Green;
  titleText = Language().Text(330001);
  enteredBy = u"★" + fields.handler + u"★";
  foreignVisible = false;
  rate = 1.0;
  if (focus) focus("invoice");
  // Delete is switched off, and save is switched on only when a customer is loaded.
  if (env_.setCommandFlag) {
    env_.setCommandFlag(1, false);
    env_.setCommandFlag(0, customerId > 0);
  }
  Notify();
}

// A locked form says so with message 21004. Kind 1 and an uneditable payment refuse silently.
bool CPaymentForm::MoveRefused() {
  if (locked) {
    Message(21004);
    return true;
  }
  return kind == 1 || !editable;
}

void CPaymentForm::Move(RecordList& from, RecordList& to, size_t index, bool atTop,
                        int roundingMode) {
  RecordRow row = std::move(from.rows[index]);
  from.rows.erase(from.rows.begin() + static_cast<std::ptrdiff_t>(index));
  // The amounts are whole hundredths already (read from the two-decimal
  // cell), so the three roundings of the moves give the same value.
  (void)roundingMode;
  from.amount -= row.amount;
  from.weight -= row.weight;
  to.amount += row.amount;
  to.weight += row.weight;
  if (atTop) to.rows.insert(to.rows.begin(), std::move(row));
  else to.rows.push_back(std::move(row));
}

// OwedMode decides which box receives the payment list's total, and the other box is set to 0.00.
// For example, a list of 350.00 fills one box with "350.00".
void CPaymentForm::ApplyAmountRule() {
  if (OwedMode()) {
    fields.owed = CentsText(payList.amount);
    fields.amount = u"0.00";
  } else {
    fields.amount = CentsText(payList.amount);
    fields.owed = u"0.00";
  }
}

// The flag is unused. The summaries and boxes are refreshed the same way after any move.
void CPaymentForm::AfterMove(bool) {
  UpdateListSummaries();
  ApplyAmountRule();
  Notify();
}

// Checks only the lock, not kind or editability; DoubleClickUnpaid adds those checks. The row goes
// to the top of the payment list.
void CPaymentForm::TakeUnpaidRow(int32_t irid) {
  if (locked) {
    Message(21004);
    return;
  }
  const int at = unpaid.Find(irid);
  if (at < 0) return;
  Move(unpaid, payList, static_cast<size_t>(at), true, 0);
  AfterMove(false);
}

void CPaymentForm::DoubleClickUnpaid(int32_t irid) {
  if (kind == 1 || !editable) return;
  TakeUnpaidRow(irid);
}

// The returned row goes to the top of the unpaid list.
void CPaymentForm::ReturnPaymentRow(int32_t irid) {
  if (locked) {
    Message(21004);
    return;
  }
  const int at = payList.Find(irid);
  if (at < 0) return;
  Move(payList, unpaid, static_cast<size_t>(at), true, 0);
  AfterMove(false);
}

// Every unpaid row is appended below the payment list in its order. The unpaid summary is blanked
// after UpdateListSummaries, so its box shows nothing instead of a zero summary.
void CPaymentForm::TakeAllUnpaid() {
  if (MoveRefused()) return;
  PutRows(payList, std::move(unpaid.rows), false);
  unpaid.Clear();
  UpdateListSummaries();
  unpaidSummary.clear();
  ApplyAmountRule();
  Notify();
}

void CPaymentForm::ReturnAll() {
  if (MoveRefused()) return;
  PutRows(unpaid, std::move(payList.rows), false);
  payList.Clear();
  UpdateListSummaries();
  payListSummary.clear();
  ApplyAmountRule();
  Notify();
}

void CPaymentForm::TakeSelectedUnpaid(const std::vector<int32_t>& irids) {
  if (MoveRefused()) return;
  PutRows(payList, TakeRows(unpaid, PositionsOf(unpaid, irids)), false);
  AfterMove(true);
}

void CPaymentForm::ReturnSelected(const std::vector<int32_t>& irids) {
  if (MoveRefused()) return;
  PutRows(unpaid, TakeRows(payList, PositionsOf(payList, irids)), false);
  AfterMove(true);
}

// RecordRow::Month decides which rows belong to the month. The positions are gathered in list
// order, so PutRows keeps that order at the top.
void CPaymentForm::TakeMonth(int month) {
  if (MoveRefused()) return;
  // Each row of the month goes above the list, the last first: they end up
  // on top in list order.
  std::vector<size_t> picked;
  for (size_t k = 0; k < unpaid.rows.size(); ++k)
    if (unpaid.rows[k].Month() == month) picked.push_back(k);
  PutRows(payList, TakeRows(unpaid, picked), true);
  AfterMove(true);
}

void CPaymentForm::TakeNumberList() {
  if (MoveRefused()) return;
  // Does nothing, silently, when there are no unpaid rows or no import hook.
  if (unpaid.rows.empty() || !env_.importNumberList) return;
  const std::vector<std::u16string> numbers = env_.importNumberList();
  if (numbers.empty()) return;
  // Every row of each number in turn goes above the list: the rows taken
  // last stand first.
  std::unordered_map<std::u16string, std::vector<size_t>> rowsOf;
  // Each record number maps to its rows' positions in list order.
  for (size_t k = 0; k < unpaid.rows.size(); ++k)
    rowsOf[unpaid.rows[k].cells[kRecordNumberColumn]].push_back(k);
  std::vector<size_t> picked;
  for (const std::u16string& number : numbers) {
    auto it = rowsOf.find(number);
    if (it == rowsOf.end()) continue;
    picked.insert(picked.end(), it->second.begin(), it->second.end());
    // The entry is erased, so a number listed twice in the import moves its rows only once.
    rowsOf.erase(it);
  }
  const int moved = static_cast<int>(picked.size());
  // For example, with number N1's rows at positions 0 and 3, N2's row at 1 and the import {N1,
  // N2}, the picks 0,3,1 become 1,3,0. The N2 row then stands first at the top.
  std::reverse(picked.begin(), picked.end());
  PutRows(payList, TakeRows(unpaid, picked), true);
  AfterMove(true);
  // Reports the count of numbers imported and the count of rows moved.
  MessageText(FillArgsW(Language().Text(330056),
                        {Int(static_cast<int64_t>(numbers.size())), Int(moved)}));
}

// A positive irid takes that row when it is in the unpaid list. Otherwise the lookup box, trimmed
// and uppercased and written back, is matched against the number column, and the first match is
// taken.
int CPaymentForm::TakeRecordByNumber(int32_t irid) {
  if (irid > 0) {
    if (unpaid.Find(irid) < 0) return 0;
    TakeUnpaidRow(irid);
    return 1;
  }
  const std::u16string text = Upper(Trim(fields.lookup));
  fields.lookup = text;
  if (text.empty()) return 0;
  int result = 0;
  for (const RecordRow& row : unpaid.rows)
    if (row.cells[kRecordNumberColumn] == text) {
      lastClicked = row.irid;
      TakeUnpaidRow(row.irid);
      result = 1;
      break;
    }
  // On the number path, focus returns to the lookup box whether or not a row was found.
  if (focus) focus("lookup");
  return result;
}

// Tries the unpaid list first and asks the server only when that finds nothing. A blank number
// with no irid ends at once.
int CPaymentForm::ForceQuery(int32_t irid) {
  if (TakeRecordByNumber(irid)) return 1;
  const std::u16string number = Trim(fields.lookup);
  if (number.empty() && irid <= 0) return 0;
  std::string numberGbk;
  // Only the number path sends a number, normalized by the environment's hook or else converted to
  // GBK, and cut to 60 bytes.
  if (irid <= 0) {
    numberGbk = env_.normalizeNumber ? env_.normalizeNumber(number) : GbkFromWide(number);
    numberGbk = GbkCopyN(numberGbk, 60);
  }
  const std::string reply =
      link_.Query(ForceQuerySql(irid, numberGbk, env_.stationGbk), ForceQueryTypes());
  bool found = false;
  int32_t rid = 0, icid = 0, fid = 0;
  int way = 0;
  ForEachRow(reply, [&](JsonRowIndex& row) {
    if (found) return;
    found = true;
    rid = row.GetInt("0", 0);
    icid = row.GetInt("1", 0);
    fid = row.GetInt("2", 0);
    way = row.GetInt("3", 0);
  });
  if (!found) {
    // No answer, or the server's error, is a failure, not "nothing found".
    const std::u16string failure = RequestFailureText(static_cast<int>(reply.size()), reply);
    if (failure.empty()) Message(20005);
    else MessageText(failure);
    return 0;
  }
  lastClicked = rid;
  // A record whose column 3 is 2 or more is refused with 330055.
  if (way >= 2) {
    Message(330055);
    return 0;
  }
  // A record with no payment loads its customer and is taken into a new payment. When that
  // customer's unpaid list was not loaded, the take finds nothing. A record already in a payment
  // loads that payment and marks the record.
  if (fid < 1) {
    if (!LoadCustomer(icid)) return 0;
    TakeUnpaidRow(rid);
  } else {
    if (!LoadPayment(fid, true)) return 0;
    markedRecord = rid;
    Notify();
  }
  return 1;
}

void CPaymentForm::ShowCurrency() {
  foreignVisible = currency != env_.defaultCurrency;
}

// Only the first three characters are kept. Without a currencyKnown hook, no currency counts as
// known, so the foreign box stays hidden and the rate stays 1.
void CPaymentForm::SetCurrency(std::u16string_view code) {
  currency = std::u16string(code.substr(0, 3));
  const bool known = env_.currencyKnown ? env_.currencyKnown(currency) : false;
  if (known && currency != env_.defaultCurrency) {
    foreignVisible = true;
    rate = env_.currencyRate ? env_.currencyRate(currency) : 1.0;
    if (focus) focus("foreign");
  } else {
    foreignVisible = false;
    rate = 1.0;
  }
  Notify();
}

// Only a readable, positive foreign amount rewrites the amount, converted at the current rate. For
// example, 100.00 at a rate of 6.5 gives 650.00.
void CPaymentForm::OnForeignAmountChanged() {
  Cents foreign = 0;
  if (!ReadMoneyBox(fields.foreign, foreign) || foreign <= 0) return;
  fields.amount = CentsText(CentsOf(CentsValue(foreign) * rate));
}

void CPaymentForm::OnAmountChanged(bool amountHasFocus) {
  Cents amount = 0;
  if (!ReadMoneyBox(fields.amount, amount)) return;
  // Converts back only while the amount box has focus, so the foreign and amount handlers do not
  // keep rewriting each other.
  if (amountHasFocus && rate != 1.0 && rate > 0)
    fields.foreign = CentsText(CentsOf(CentsValue(amount) / rate));
  // With a positive list total and kind other than 1, the owed amount is the list total less the
  // amount. For example, 350.00 less 300.00 gives 50.00.
  if (payList.amount > 0 && kind != 1) fields.owed = CentsText(payList.amount - amount);
}

// Snapshots the boxes, the currency and the pay way for a later PasteFields.
void CPaymentForm::CopyFields() {
  copy_ = {fields.amount, fields.invoice, fields.docNo, fields.memo, fields.handler,
           fields.date,   fields.refNo,   fields.tag,   fields.account, fields.foreign,
           currency,      fields.payWay};
  copied = true;
}

void CPaymentForm::PasteFields() {
  fields.amount = copy_.amount;
  fields.invoice = copy_.invoice;
  fields.docNo = copy_.docNo;
  fields.memo = copy_.memo;
  fields.handler = copy_.handler;
  fields.date = copy_.date;
  fields.refNo = copy_.refNo;
  fields.tag = copy_.tag;
  fields.account = copy_.account;
  fields.foreign = copy_.foreign;
  fields.payWay = copy_.payWay;
  // An empty copied currency keeps the current one. The rate is then read afresh for whichever
  // currency stands.
  if (!copy_.currency.empty()) currency = copy_.currency;
  rate = env_.currencyRate ? env_.currencyRate(currency) : 1.0;
  // The pasted amount stays as copied, as a loaded one does.
  ShowCurrency();
  Notify();
}

// Any record with a zero or negative amount asks one yes/no question. Yes lets the save go on; no
// stops it.
int CPaymentForm::ConfirmRecordAmounts() {
  for (const RecordRow& row : payList.rows)
    if (row.amount <= 0)
      return MessageText(Language().Text(330040), Language().Text(20002),
                         platform::kMbYesNo | platform::kMbIconQuestion) == platform::kIdYes
                 ? 1
                 : 0;
  return 1;
}

int CPaymentForm::SavePayment() {
  // A save of a new payment that ends without storing it leaves the form as
  // it found it: the kind it chose for the save goes back.
  struct KindRestore {
    int32_t& kind;
    int32_t before;
    bool keep = false;
    ~KindRestore() {
      if (!keep) kind = before;
    }
  } restore{kind, kind};
  // A loaded payment needs HasRight(5, 0x40), must be editable and must have a whole record list.
  // A kind 0 payment also needs at least one record.
  if (ifid > 0) {
    if (!HasRight(5, 0x40) || !editable) return 0;
    // The save sends the payment's whole list of records (a record left out
    // is released): never from a list that stops short.
    if (!pagedlist::MayWriteFrom(payListRead, Language())) return 0;
    if (kind == 0 && payList.rows.empty()) {
      Message(330057);
      return 0;
    }
  } else {
    if (!HasRight(1, 0x20)) return 0;
    // A new payment with no records is saved as kind 1; with records, it is kind 0.
    kind = payList.rows.empty() ? 1 : 0;
  }
  if (customerId <= 0) {
    Message(330058);
    return 0;
  }
  if (kind == 0 && !ConfirmRecordAmounts()) return 0;

  // The trimmed invoice and handler are written back, so the boxes show what is sent.
  fields.invoice = Trim(fields.invoice);
  fields.handler = Trim(fields.handler);
  const std::u16string date = NormalizeDateText(fields.date);
  // Money boxes that hold anything but a plain decimal are refused by the
  // name the form shows beside them; the foreign amount counts only while
  // its box is shown (a currency other than the default).
  Cents amount = 0, foreign = 0;
  const bool foreignShown = currency != env_.defaultCurrency;
  const bool amountBad = !ReadMoneyBox(fields.amount, amount);
  if (amountBad || (foreignShown && !ReadMoneyBox(fields.foreign, foreign))) {
    MessageText(Language().TextWithString(kTextNotANumber,
                                          amountBad ? Language().Text(330011) : currency),
                Language().Text(20003), platform::kMbOk | platform::kMbIconError);
    if (focus) focus(amountBad ? "amount" : "foreign");
    return 0;
  }
  // The date check and the zero-amount check for kind 1 are gathered into a single message.
  std::u16string errors;
  if (date == u"1900.01.01") errors += Language().Text(330059) + u"\r\n";
  if (kind == 1 && amount == 0) errors += Language().Text(330060) + u"\r\n";
  if (!errors.empty()) {
    MessageText(errors, Language().Text(20022));
    return 0;
  }
  std::u16string code = currency;
  // When the foreign box is hidden, or holds 0, the foreign amount equals the amount. The second
  // case also stores the default currency in place of the chosen one.
  if (!foreignShown) {
    foreign = amount;
  } else if (foreign == 0) {
    code = env_.defaultCurrency;
    foreign = amount;
  }
  // The date window: a date more than 90 days from the reference is stored
  // as the reference date; the operator sees that before anything is sent.
  std::tm reference{};
  // A loaded payment's dates are checked against its stored date, and a new payment's against
  // today.
  if (ifid > 0) {
    reference.tm_year = loadedDate.year - 1900;
    reference.tm_mon = loadedDate.month - 1;
    reference.tm_mday = loadedDate.day;
  } else {
    reference = Now();
  }
  const DateWindowResult window = ApplyDateWindow(date, reference);
  if (window.moved &&
      MessageText(FillArgsW(Language().Text(22400), {date, window.stored}),
                  Language().Text(20002), platform::kMbYesNo | platform::kMbIconQuestion) !=
          platform::kIdYes)
    return 0;

  PaymentSave s;
  s.loaded = ifid > 0;
  // The id sent is the payment's own when it is loaded, and the customer's for a new payment.
  s.id = ifid > 0 ? ifid : customerId;
  s.kind = kind;
  s.amount = amount;
  s.owed = CentsOfText(fields.owed);
  s.foreign = foreign;
  s.invoice = fields.invoice;
  s.date = window.stored;
  s.handler = fields.handler;
  s.memo = fields.memo;
  s.docNo = fields.docNo;
  s.refNo = fields.refNo;
  s.tag = fields.tag;
  s.account = fields.account;
  s.currency = code;
  s.userName = env_.userNameGbk;
  s.payWay = fields.payWay;
  s.reserved = reserved;
  const std::tm now = Now();
  s.hour = now.tm_hour;
  s.minute = now.tm_min;
  s.second = now.tm_sec;
  s.owedMode = OwedMode();
  // The records are sent in the order the payment list shows them.
  for (const RecordRow& row : payList.rows) s.irids.push_back(row.irid);

  const std::string reply = link_.Execute(BuildSaveCall(s), ProcedureTypes());
  int32_t result = -9;
  if (ReadProcedureResult(reply, result) && result >= 0) {
    restore.keep = true;
    const int32_t icid = customerId;
    // With ifid at 0 and the list cleared, the NewPayment inside LoadCustomer finds nothing to
    // hand back to the unpaid list.
    ifid = 0;  // the saved records are no longer the form's to return
    payList.Clear();
    LoadCustomer(icid);
    return 1;
  }
  if (reply.empty()) {
    // No answer: the server may have stored the payment before the line
    // went, so the form is kept but the operator is not told it was not
    // saved.
    MessageText(Language().Text(21601) + u"\r\n" + link_.LastErrorText());
    return 0;
  }
  if (!ReadProcedureResult(reply, result)) {
    // The server answered with an error of its own (the call was rolled
    // back): its reason.
    const std::string reason = serverlink::ReplyString(reply, "cError", 1023, false);
    MessageText(Language().Text(22401) +
                (reason.empty() ? link_.LastErrorText() : WideFromGbk(reason)));
    return 0;
  }
  // SaveRefusalText maps the result to a text id; an id of 0 falls back to the link's last error.
  const int32_t text = SaveRefusalText(result);
  MessageText(Language().Text(22401) + (text ? Language().Text(text) : link_.LastErrorText()));
  return 0;
}

int CPaymentForm::DeletePayment() {
  // Works only on a loaded, editable payment with HasRight(5, 0x40), and only after the operator
  // confirms.
  if (!HasRight(5, 0x40) || !editable || ifid <= 0) return 0;
  if (MessageText(u"记录数据删除后不能恢复！\r\n━━━━━━━━━━━━\r\n想好了要删除吗？请确认！", u"确认提示",
                  platform::kMbYesNo | platform::kMbIconQuestion) != platform::kIdYes)
    return 0;
  const std::string reply =
      link_.Execute(BuildDeleteCall(kind, ifid, env_.userNameGbk, OwedMode()), ProcedureTypes());
  int32_t result = -9;
  if (ReadProcedureResult(reply, result) && result >= 0) {
    const int32_t deleted = ifid;
    // The deleted payment leaves the page's rows before LoadCustomer resets the form and rereads
    // the page.
    paymentRows.erase(std::remove_if(paymentRows.begin(), paymentRows.end(),
                                     [&](const PaymentRow& p) { return p.ifid == deleted; }),
                      paymentRows.end());
    ifid = 0;
    payList.Clear();
    LoadCustomer(customerId);
    return 1;
  }
  MessageText(result == -2 && ReadProcedureResult(reply, result) ? Language().Text(20024)
                                                                  : link_.LastErrorText());
  return 0;
}

namespace {
// Puts the rows in the order of the given ids. For example, rows with ids 1 2 3 and the order
// {3,1,2} become 3 1 2.
void OrderRows(std::vector<RecordRow>& rows, const std::vector<int32_t>& order) {
  // An order of a different length returns at once, before any row moves.
  if (order.size() != rows.size()) return;
  std::vector<RecordRow> sorted;
  sorted.reserve(rows.size());
  std::vector<bool> used(rows.size(), false);
  std::unordered_map<int32_t, size_t> at;
  for (size_t k = 0; k < rows.size(); ++k) at.emplace(rows[k].irid, k);
  for (int32_t id : order) {
    auto it = at.find(id);
    if (it == at.end() || used[it->second]) return;  // not the same rows
    used[it->second] = true;
    sorted.push_back(std::move(rows[it->second]));
  }
  rows = std::move(sorted);
}
}  // namespace

// Each list is reordered on its own. The sums do not change, because the rows stay the same.
void CPaymentForm::OrderLists(const std::vector<int32_t>& unpaidOrder,
                              const std::vector<int32_t>& payOrder) {
  OrderRows(unpaid.rows, unpaidOrder);
  OrderRows(payList.rows, payOrder);
}

// Remembers the clicked record and puts its number into the lookup box, where TakeRecordByNumber
// and ForceQuery read it.
void CPaymentForm::ClickRecord(int32_t irid, std::u16string_view number) {
  lastClicked = irid;
  fields.lookup = std::u16string(number);
}

}  // namespace payment
