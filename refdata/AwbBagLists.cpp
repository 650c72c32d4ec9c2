#include "refdata/AwbBagLists.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "refdata/SqlRunner.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"

namespace {

constexpr double kPoundsPerKilogram = 2.2046226218487757;

std::u16string WideFromAscii(const char* text) {
  std::u16string out;
  for (; *text; ++text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
  return out;
}

// Runs a list query of the most recent `n` rows and turns each row into an
// item of `list` with `item(row)`; the list's size, or 0 when no rows came.
// `statement`(top, condition) gives the query for the `top` rows still to
// come after the row `condition` names (pagedlist::ReadByKey): the list is
// read to its end by `key` however the server cuts its replies, and one that
// stops short is said (text 20970 with its rows) and shows what came.
template <typename MakeItem>
int ListRows(CServerLink& link, const CLanguageTable& language, unsigned n,
             const std::function<std::string(unsigned top, std::string_view condition)>& statement,
             std::span<const uint32_t> types, std::span<const pagedlist::KeyColumn> key,
             std::vector<std::u16string>& list, MakeItem item) {
  const size_t before = list.size();
  JsonRowIndex row;
  const pagedlist::Outcome outcome = ReadWholeList(
      LinkSqlRunner(link), types,
      [&](std::string_view condition) {
        const unsigned read = static_cast<unsigned>(list.size() - before);
        return read >= n ? std::string() : statement(n - read, condition);
      },
      key,
      [&](std::string_view object) {
        row.Reset(object);
        list.push_back(item(row));
      });
  ListCameWhole(outcome, list.size() - before, language);
  return list.size() == before ? 0 : static_cast<int>(list.size());
}

}  // namespace

char16_t AwbStateMark(int state) {
  switch (state) {
    case 1: return u'◎';
    case 2: return u'√';
    default: return u'\u3000';
  }
}

int LoadAwbPackInfo(CServerLink& link, AwbPackInfo& info) {
  if (info.number.empty()) return -2;
  static const std::array<uint32_t, 13> kTypes = {
      AcsTypeEntry(kSqlCChar, 64),  AcsTypeEntry(kSqlCChar, 64),  AcsTypeEntry(kSqlCChar, 64),
      AcsTypeEntry(kSqlCChar, 32),  AcsTypeEntry(kSqlCChar, 32),  AcsTypeEntry(kSqlCChar, 24),
      AcsTypeEntry(kSqlCChar, 64),  AcsTypeEntry(kSqlCChar, 64),  AcsTypeEntry(kSqlCChar, 128),
      AcsTypeEntry(kSqlCChar, 24),  AcsTypeEntry(kSqlCChar, 16),  AcsTypeEntry(kSqlCChar, 256),
      AcsTypeEntry(kSqlCChar, 128)};
  std::string sql =
      "SELECT cfrom,cdes,ctransnote,creceiver,cagent,cphone,cbroker,csname,csaddr,csphone,"
      "cspostcode,cmemo,cothercharge FROM brantle.dbo.client_rec_pack WHERE cawb='" +
      QuoteSqlNarrow(info.number) + "'";
  CServerLink::ReplyGuard reply = link.LockReply();
  link.SqlQuery(sql, kTypes);
  if (JsonFindKey("List", reply.Text()) == kJsonNone) return 0;
  std::string_view list = JsonListBody(reply.Text(), "List");
  std::string_view row;
  size_t pos = 0;
  if (!JsonNextObject(list, pos, row)) row = {};
  JsonRowIndex columns(row);
  // Each text is cut to its field's room (one unit kept for the end).
  info.cfrom = columns.GetWString("0", 63);
  info.cdes = columns.GetWString("1", 63);
  info.ctransnote = columns.GetWString("2", 63);
  info.creceiver = columns.GetWString("3", 30);
  // The clearance consignee is a name of up to 30 characters, as the master
  // air waybill form takes it.
  info.cagent = columns.GetWString("4", 30);
  info.cphone = columns.GetWString("5", 30);
  info.cbroker = columns.GetWString("6", 63);
  info.csname = columns.GetWString("7", 63);
  info.csaddr = columns.GetWString("8", 127);
  info.csphone = columns.GetWString("9", 22);
  info.cspostcode = columns.GetWString("10", 15);
  info.cmemo = columns.GetWString("11", 255);
  info.cothercharge = columns.GetWString("12", 127);
  return 1;
}

std::u16string FormatWeight(double kilograms, bool pounds) {
  char text[64];
  if (pounds)
    std::snprintf(text, sizeof text, "%.2f", kilograms * kPoundsPerKilogram + 0.0001);
  else
    std::snprintf(text, sizeof text, "%.3f", kilograms + 0.0001);
  return WideFromAscii(text);
}

int ListRecentAwbs(CServerLink& link, std::vector<std::u16string>& list, unsigned n) {
  static const std::array<uint32_t, 4> kTypes = {pagedlist::KeyTextType(32), AcsTypeEntry(kSqlCChar, 64),
                                                 AcsTypeEntry(kSqlCUTinyInt), AcsTypeEntry(kSqlCTimestamp)};
  // The `n` newest waybills are read by their numbers, then put newest
  // first: an entry time is kept to fractions of a second that its text
  // may not carry, so it cannot name the row a read stopped at.
  static constexpr pagedlist::KeyColumn kKey[] = {{"cawb", "0", pagedlist::KeyColumn::kText, 32}};
  auto statement = [n](unsigned, std::string_view condition) {
    return pagedlist::WithWhere("SELECT cawb,cdes,nstate,ddate FROM (SELECT TOP " + std::to_string(n) +
                                    " cawb,cdes,nstate,ddate FROM brantle.dbo.client_rec_pack ORDER BY ddate DESC,cawb DESC) "
                                    "tmp ORDER BY cawb",
                                condition);
  };
  struct Read {
    std::string entered, number;
  };
  std::vector<Read> read;
  const size_t before = list.size();
  const int rows = ListRows(link, AppLanguage(), n, statement, kTypes, kKey, list, [&](JsonRowIndex& row) {
    read.push_back({row.GetString("3", 32), row.GetString("0", 255)});
    std::u16string item(1, AwbStateMark(row.GetInt("2", 0)));
    item += row.GetWString("0", 30);
    item += u'<';
    item += row.GetWString("1", 63);
    item += u'>';
    return item;
  });
  std::vector<size_t> order(read.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return read[a].entered != read[b].entered ? read[a].entered > read[b].entered : read[a].number > read[b].number;
  });
  std::vector<std::u16string> items;
  for (size_t k : order) items.push_back(std::move(list[before + k]));
  std::move(items.begin(), items.end(), list.begin() + static_cast<std::ptrdiff_t>(before));
  return rows;
}

int ListRecentBags(CServerLink& link, const CLanguageTable& language,
                   std::vector<std::u16string>& list, unsigned n) {
  static const std::array<uint32_t, 3> kTypes = {
      AcsTypeEntry(kSqlCSLong), AcsTypeEntry(kSqlCChar, 32), AcsTypeEntry(kSqlCUTinyInt)};
  static constexpr pagedlist::KeyColumn kKey[] = {{"ixid", "0", pagedlist::KeyColumn::kNumber, 0, true}};
  auto statement = [](unsigned top, std::string_view condition) {
    return pagedlist::WithWhere("SELECT TOP " + std::to_string(top) +
                                    " ixid,cxno,nstate FROM brantle.dbo.client_rec_xbag ORDER BY ixid DESC",
                                condition);
  };
  return ListRows(
      link, language, n, statement, kTypes, kKey, list,
      [&language](JsonRowIndex& row) {
        uint32_t id = static_cast<uint32_t>(row.GetInt("0", 0));
        std::u16string item = row.GetWString("1", 30);
        item += u'<';
        item += language.BagStateText(row.GetInt("2", 0));
        item += u">ID:";
        item += WideFromAscii(std::to_string(id).c_str());
        return item;
      });
}

std::u16string AwbFromListItem(std::u16string_view item) {
  if (item.find(u'<') == std::u16string_view::npos || item.find(u'>') == std::u16string_view::npos)
    return std::u16string(item);
  if (!item.empty() && item[0] >= u'b') item.remove_prefix(1);
  return std::u16string(item.substr(0, item.find(u'<')));
}

std::u16string BagNoFromListItem(std::u16string_view item) {
  if (item.find(u'<') == std::u16string_view::npos || item.find(u'>') == std::u16string_view::npos)
    return std::u16string(item);
  return std::u16string(item.substr(0, item.find(u'<')));
}

int BagIdFromListItem(std::u16string_view item) {
  size_t at = item.find(u">ID:");
  if (at == std::u16string_view::npos) return 0;
  uint32_t id = 0;
  for (char16_t c : item.substr(at + 4)) {
    if (c < u'0' || c > u'9') break;
    id = id * 10 + static_cast<uint32_t>(c - u'0');
  }
  return static_cast<int>(id);
}
