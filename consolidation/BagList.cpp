/*
 * Builds the SQL text for the bag list and reads the server's paged JSON replies into list rows.
 * BagListQuery produces the text once. LoadBagList sends it through the link, first unchanged and
 * then with an ixid lower bound taken from the previous page. Each reply is parsed by the take
 * lambda, which returns the highest id it read. Paging stops when ReadPages ends or the row limit
 * is reached, and the outcome is mapped to a BagListResult.
 */
#include "consolidation/BagList.h"

#include <algorithm>
#include <span>

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "print/PrintText.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "server/ServerLinkSupport.h"

namespace {

constexpr int kDaysBack = 180;

// One entry per selected column, in SELECT order, with the character room for text columns. Every
// page's SqlQuery is given this table.
const uint32_t kTypes[] = {
    AcsTypeEntry(kSqlCChar, 32),  AcsTypeEntry(kSqlCChar, 64),   // cxno, cfrom
    AcsTypeEntry(kSqlCChar, 64),  AcsTypeEntry(kSqlCChar, 16),   // cdes, cstation
    AcsTypeEntry(kSqlCChar, 16),  AcsTypeEntry(kSqlCChar, 16),   // cstationd, cmark
    AcsTypeEntry(kSqlCChar, 64),  AcsTypeEntry(kSqlCSLong),      // ctransnote, nstate
    AcsTypeEntry(kSqlCTimestamp), AcsTypeEntry(kSqlCChar, 32),   // dsysdate, cinput
    AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCDouble),     // iitem, fweight
    AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCSLong),      // il, iw
    AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCChar, 32),   // ih, chno
    AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCChar, 16),   // ixid, corder
    AcsTypeEntry(kSqlCChar, 256)};                               // cmemo

// " AND <column>='<text>'" for a filter text that is not empty: cut to its
// room first, then trimmed and quoted.
void AppendCondition(std::u16string& sql, const char16_t* column, const std::u16string& text,
                     size_t room) {
  // Cutting before quoting makes the room count typed characters. When quoting leaves nothing, no
  // condition is added.
  std::u16string value = QuoteSql(std::u16string_view(text).substr(0, room));
  if (value.empty()) return;
  sql += u" AND ";
  sql += column;
  sql += u"='" + value + u"'";
}

}  // namespace

std::u16string BagListQuery(int mode, const BagListFilter& filter, QDate today) {
  // The window starts 180 days before today and is written as a dotted four-digit year, month and
  // day.
  const QDate start = today.addDays(-kDaysBack);
  std::u16string sql = Printf16(
      "SELECT TOP 5000 cxno,cfrom,cdes,cstation,cstationd,cmark,ctransnote,nstate,dsysdate,"
      "cinput,iitem,fweight,il,iw,ih,chno,ixid,corder,cmemo FROM brantle.dbo.client_rec_xbag "
      "WHERE dsysdate>='%04d.%02d.%02d'",
      start.year(), start.month(), start.day());
  AppendCondition(sql, u"cfrom", filter.fromAirport, 63);
  AppendCondition(sql, u"cdes", filter.toAirport, 63);
  AppendCondition(sql, u"cstation", filter.fromStation, 15);
  AppendCondition(sql, u"cstationd", filter.toStation, 15);
  // Modes 0 to 3 require nstate equal to the mode; mode 4 or above adds no state condition.
  if (mode < 4) sql += Printf16(" AND nstate=%d", mode);
  if (mode == kBagListOpenBags) sql += u" AND iitem>0";
  // Ordering by ixid is what lets each later page continue above the highest id already read
  // without skipping rows.
  sql += u" ORDER BY ixid";
  return sql;
}

BagListResult LoadBagList(CServerLink& link, const std::u16string& query,
                          const CLanguageTable& language, std::vector<BagListRow>& rows) {
  rows.clear();
  auto take = [&](std::string_view reply) {
    const std::string_view list = JsonListBody(reply, "List");
    size_t pos = 0;
    std::string_view object;
    JsonRowIndex row;
    uint32_t highest = 0;
    while (JsonNextObject(list, pos, object)) {
      row.Reset(object);
      BagListRow bag;
      // JSON keys are column positions in the SELECT list, so "16" is ixid and "0" is cxno.
      bag.id = row.GetInt("16", 0);
      if (bag.id <= 0) continue;
      // The highest id is returned to ReadPages, which passes it back as `after` for the next
      // page.
      highest = std::max(highest, static_cast<uint32_t>(bag.id));
      auto& c = bag.cells;
      c[0] = row.GetWString("0", 31);
      c[1] = row.GetWString("1", 63);
      c[2] = row.GetWString("2", 63);
      c[3] = Printf16("%d", row.GetInt("10", 0));
      c[4] = Printf16("%.3f", row.GetDouble("11", 0));
      const int l = row.GetInt("12", 0), w = row.GetInt("13", 0), h = row.GetInt("14", 0);
      // Dimensions show only when all three are positive, for example "40*30*20"; otherwise the
      // cell stays empty.
      if (l > 0 && w > 0 && h > 0) c[5] = Printf16("%d*%d*%d", l, w, h);
      c[6] = row.GetWString("17", 15);
      c[7] = row.GetWString("3", 15);
      c[8] = row.GetWString("4", 15);
      c[9] = row.GetWString("15", 31);
      c[10] = row.GetWString("8", 31);
      c[11] = row.GetWString("9", 31);
      // The numeric nstate is turned into its display text by the language table.
      c[12] = language.BagStateText(row.GetInt("7", 0));
      c[13] = row.GetWString("5", 15);
      c[14] = row.GetWString("6", 63);
      c[15] = row.GetWString("18", 255);
      rows.push_back(std::move(bag));
    }
    return highest;
  };
  const pagedlist::Outcome outcome = pagedlist::ReadPages(
      [&](uint32_t after, std::string& reply) {
        // The first page runs the query unchanged; later pages add "ixid>after" through
        // WithCondition.
        const std::u16string sql =
            after == 0 ? query : pagedlist::WithCondition(query, Printf16("ixid>%u", after));
        return link.SqlQuery(GbkFromWide(sql), kTypes, &reply);
      },
      take, [&] { return rows.size() >= kBagListRowLimit; });
  // An answer without a list is no bags; a failed first request leaves
  // the list as it is; a first answer cut before its first row is a list
  // that stops short with none.
  if (outcome.replies == 0 && !outcome.cut)
    return outcome.failed ? BagListResult::kNoAnswer : BagListResult::kNoList;
  // A last page can overshoot the limit; for example, 4990 rows plus a page of 20 gives 5010,
  // which is trimmed to 5000.
  if (rows.size() > kBagListRowLimit) rows.resize(kBagListRowLimit);
  return outcome.failed || outcome.cut ? BagListResult::kCut : BagListResult::kLoaded;
}
