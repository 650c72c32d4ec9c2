/*
 * Describes the record check grid and loads it from the server in chunks. One column table lists
 * the grid columns, the reply key of each and how its value is formatted; every row gets these
 * cells in table order plus one trailing day count, which is why the column count is the table
 * size plus one. The SQL pieces select the records, and RecordCheckColumnTypes gives the server
 * one type per selected field. RunRecordCheckLoad sends the statement, parses each reply with
 * ReadRecordCheckRows and hands the rows on, then rewrites the WHERE clause to continue after the
 * highest record id read so far.
 */
#include "shipping/RecordCheckList.h"

#include <QString>

#include <cstdio>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "ui/RequestFailure.h"

namespace {

// How a reply value becomes the text of one cell.
enum class Cell : uint8_t {
  RowNumber,
  Text,      // the reply's text, at most `size` characters
  Date10,    // the first 10 characters
  State,     // WaybillStateText
  ItemType,  // ItemTypeText
  PayWay,    // PayWayText
  Integer,   // "%d"
  Fixed2,    // "%.2f"
  Fixed3,    // "%.3f"
  Hundredths,  // hundredths shown "%.2f"
  Paid,      // "√" when above 0
};

// column describes the grid column; size caps the characters read only for Text cells, since the
// other kinds ignore it.
struct ColumnDef {
  RecordCheckColumn column;
  const char* key;  // reply key
  Cell cell;
  int size;
};

// Short alignment names, used only to keep the table below readable.
constexpr int L = kGridAlignLeft;
constexpr int R = kGridAlignRight;
constexpr int C = kGridAlignCenter;

// The order of this table is both the grid's column order and the cell order that
// ReadRecordCheckRows builds, so the two never need a separate mapping.
const std::vector<ColumnDef>& Defs() {
  static const std::vector<ColumnDef> kDefs = {
      {{0, 30076, 50, L}, "10", Cell::RowNumber, 0},
      {{1, 30070, 80, L}, "4", Cell::Date10, 10},
      {{63, 30203, 80, L}, "58", Cell::Text, 30},
      {{64, 30078, 120, L}, "59", Cell::Text, 63},
      {{3, 30002, 110, L}, "6", Cell::Text, 30},
      {{4, 30003, 110, L}, "19", Cell::Text, 30},
      {{12, 30001, 100, L}, "1", Cell::Text, 63},
      {{13, 30073, 80, L}, "11", Cell::Text, 15},
      {{45, 30069, 50, L}, "16", Cell::State, 0},
      {{46, 30021, 100, L}, "17", Cell::Text, 30},
      {{47, 30020, 110, L}, "18", Cell::Text, 31},
      {{7, 30074, 52, C}, "0", Cell::ItemType, 0},
      {{8, 30072, 40, R}, "7", Cell::Integer, 0},
      {{75, 30091, 60, R}, "61", Cell::Fixed3, 0},
      {{9, 30004, 60, R}, "2", Cell::Fixed3, 0},
      {{65, 30064, 80, L}, "60", Cell::Text, 15},
      {{10, 30005, 60, R}, "3", Cell::Fixed2, 0},
      {{14, 30071, 52, L}, "9", Cell::PayWay, 0},
      {{16, 30262, 40, L}, "5", Cell::Paid, 0},
      {{27, 30040, 60, L}, "8", Cell::Text, 15},
      {{28, 30022, 200, L}, "30", Cell::Text, 255},
      {{17, 30006, 60, L}, "12", Cell::Text, 30},
      {{19, 30007, 60, L}, "14", Cell::Text, 63},
      {{20, 30009, 150, L}, "27", Cell::Text, 255},
      {{21, 30011, 200, L}, "28", Cell::Text, 255},
      {{22, 30010, 60, L}, "29", Cell::Text, 15},
      {{23, 30008, 100, L}, "23", Cell::Text, 63},
      {{24, 30012, 80, L}, "44", Cell::Text, 127},
      {{25, 30014, 80, L}, "45", Cell::Text, 63},
      {{26, 30013, 100, L}, "46", Cell::Text, 127},
      {{29, 30026, 200, L}, "15", Cell::Text, 255},
      {{30, 30027, 40, R}, "31", Cell::Integer, 0},
      {{31, 30028, 60, R}, "32", Cell::Hundredths, 0},
      {{36, 30030, 100, L}, "35", Cell::Text, 63},
      {{33, 30093, 60, R}, "24", Cell::Fixed2, 0},
      {{34, 30094, 60, R}, "25", Cell::Fixed2, 0},
      {{35, 30029, 60, L}, "34", Cell::Text, 15},
  };
  return kDefs;
}

// Formats into a 64-byte buffer and widens it as Latin-1; for example Format("%.3f", 1.5) gives
// "1.500".
std::u16string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return QString::fromLatin1(text).toStdU16String();
}

// Tries a full timestamp on the first 19 characters, then a bare date on the first 10; an invalid
// QDateTime comes back when neither form fits.
QDateTime ParseDate(const std::u16string& text) {
  QString t = QString::fromStdU16String(text).left(19);
  QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!d.isValid()) d = QDateTime::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
  return d;
}

}  // namespace

const std::vector<RecordCheckColumn>& RecordCheckColumns() {
  static const std::vector<RecordCheckColumn> kColumns = [] {
    std::vector<RecordCheckColumn> c;
    for (const ColumnDef& d : Defs()) c.push_back(d.column);
    return c;
  }();
  return kColumns;
}

// The extra column is the day count that ReadRecordCheckRows appends after the table's cells.
int RecordCheckColumnCount() { return static_cast<int>(Defs().size()) + 1; }

// The 62 fields here plus the trailing ilen make 63, matching the 63 entries of
// RecordCheckColumnTypes position for position; adding a field means adding its type at the same
// place.
const char* const kRecordCheckSelectList =
    "a.nitemtype,a.cdes,a.fweight,a.famount,a.ddate,a.ifid,a.cnum,a.iitem,a.cmark,a.npayway,"
    "a.irid,a.cemskind,a.csender,a.cdepart,a.creceiver,a.cgoods,a.nstate,a.csign,a.dadate,"
    "a.cserviceno,a.crno,a.ccno,a.caddrfrom,a.cphone,a.fgoods,a.fgoodsc,a.cpaydir,a.cunitname,"
    "a.caddr,a.cpostcode,a.cmemo,a.iquantity,a.iprice,a.cmoney,a.cpacking,a.ctransnote,"
    "a.ireserve,a.creserve,a.dsysdate,a.cby1,a.cby2,a.cby3,a.cby4,a.cby5,a.ccountry,a.cprovince,"
    "a.ccity,a.iivalue,a.idvalue,a.cgoodsa,a.cgcodea,a.cgcodeb,a.cgcodec,a.fgcustom,a.fgcrate,"
    "a.csidcard,a.cridcard,a.icid,b.caccount,b.cunitname,a.clwh,a.fweightb";

const std::vector<uint32_t>& RecordCheckColumnTypes() {
  static const std::vector<uint32_t> kTypes = [] {
    const uint32_t ut = AcsTypeEntry(kSqlCUTinyInt), sl = AcsTypeEntry(kSqlCSLong),
                   db = AcsTypeEntry(kSqlCDouble), ts = AcsTypeEntry(kSqlCTimestamp);
    auto ch = [](unsigned w) { return AcsTypeEntry(kSqlCChar, w); };
    return std::vector<uint32_t>{
        ut,      ch(64),  db,      db,      ts,      sl,      ch(32),  sl,      ch(16),
        ut,      sl,      ch(16),  ch(32),  ch(32),  ch(64),  ch(256), ut,      ch(32),
        ts,      ch(32),  ch(32),  ch(32),  ch(64),  ch(64),  db,      db,      ch(4),
        ch(256), ch(256), ch(16),  ch(256), sl,      sl,      ch(4),   ch(16),  ch(64),
        sl,      ch(32),  ts,      ch(64),  ch(64),  ch(64),  ch(64),  ch(256), ch(128),
        ch(64),  ch(128), sl,      sl,      ch(256), ch(64),  ch(64),  ch(64),  db,
        db,      ch(32),  ch(32),  sl,      ch(32),  ch(64),  ch(16),  db,      sl};
  }();
  return kTypes;
}

// dateHead takes, in order, the row limit, the select list, the date column, and the from and to
// values; with pictureSize it joins the picture table for ilen, otherwise ilen is 0.
RecordFilterTexts RecordCheckFilterTexts(bool pictureSize) {
  RecordFilterTexts t;
  t.select = QString::fromLatin1(kRecordCheckSelectList).toStdU16String();
  t.dateHead =
      pictureSize
          ? u"SELECT TOP %d %s,ISNULL(c.ilen,0) AS ilen FROM brantle.dbo.client_rec a WITH "
            u"(NOLOCK) INNER JOIN brantle.dbo.client_arc b ON(a.icid=b.icid) LEFT OUTER JOIN "
            u"brantle.dbo.client_rec_pic c ON(a.irid=c.irid) WHERE a.%s BETWEEN '%s' AND '%s'"
          : u"SELECT TOP %d %s,0 AS ilen FROM brantle.dbo.client_rec a WITH (NOLOCK) INNER "
            u"JOIN brantle.dbo.client_arc b ON(a.icid=b.icid) WHERE a.%s BETWEEN '%s' AND '%s'";
  t.rowLimit = 5000;
  t.dateOrder = u" ORDER BY a.irid";
  t.bagHead = std::u16string(recordfilter::kBagHead);
  t.awbHead = std::u16string(recordfilter::kAwbHead);
  return t;
}

std::string RecordCheckStatement(std::u16string_view filterSql) {
  return GbkFromWide(filterSql);
}

// Replaces the first " WHERE " (7 characters) with an id condition; for example lastId 120 turns
// "... WHERE a.x BETWEEN ..." into "... WHERE a.irid>120 AND a.x BETWEEN ...". A statement without
// " WHERE " comes back unchanged.
std::string RecordCheckNextChunk(std::string_view statement, uint32_t lastId) {
  std::string sql(statement);
  const size_t at = sql.find(" WHERE ");
  if (at == std::string::npos) return sql;
  char where[64];
  std::snprintf(where, sizeof where, " WHERE a.irid>%u AND ", lastId);
  sql.replace(at, 7, where);
  return sql;
}

// Fetches one record by id with the same fields, and ilen 0, so its row parses like any list row.
std::string RecordCheckReloadStatement(uint32_t recordId) {
  char tail[64];
  std::snprintf(tail, sizeof tail, "%u", recordId);
  return std::string("SELECT ") + kRecordCheckSelectList +
         ",0 AS ilen FROM brantle.dbo.client_rec a INNER JOIN brantle.dbo.client_arc b "
         "ON(a.icid=b.icid) WHERE a.irid=" + tail;
}

// State 1 is black, 2 teal, 3 green and 4 to 10 red; every other state, 0 included, is dark gray.
GridColor RecordCheckStateColor(int state) {
  if (state == 1) return GridRgb(0, 0, 0);
  if (state == 2) return GridRgb(0, 128, 128);
  if (state == 3) return GridRgb(0, 128, 0);
  if (state >= 4 && state <= 10) return GridRgb(255, 0, 0);
  return GridRgb(30, 30, 30);
}

// The arrival date counts only when it is valid and its year is 2001 or later; otherwise the span
// runs to now. Whole days are truncated, so 36 hours gives 1; an invalid business date gives 0.
int RecordCheckDays(const QDateTime& businessDate, const QDateTime& arrivalDate,
                    const QDateTime& now) {
  const QDateTime end =
      arrivalDate.isValid() && arrivalDate.date().year() >= 2001 ? arrivalDate : now;
  if (!businessDate.isValid()) return 0;
  return static_cast<int>(businessDate.secsTo(end) / 86400);
}

// Gives false when iTotal is 0 or below, when there is no List, or when the list holds no object.
// highestId is read and raised in place: only positive ids above it move it.
bool ReadRecordCheckRows(std::string_view reply, const QDateTime& now,
                         std::vector<RecordCheckRow>& rows, uint32_t& highestId) {
  if (JsonGetInt("iTotal", reply, 0) <= 0 || JsonFindKey("List", reply) == kJsonNone)
    return false;
  const std::string_view list = JsonListBody(reply, "List");
  const CLanguageTable& language = AppLanguage();
  JsonRowIndex row;
  std::string_view object;
  size_t pos = 0;
  bool any = false;
  while (JsonNextObject(list, pos, object)) {
    row.Reset(object);
    RecordCheckRow out;
    out.id = row.GetInt("10", 0);
    if (out.id > 0 && static_cast<uint32_t>(out.id) > highestId)
      highestId = static_cast<uint32_t>(out.id);
    const int state = row.GetInt("16", 0);
    out.textColor = RecordCheckStateColor(state);
    out.cells.reserve(Defs().size() + 1);
    for (const ColumnDef& d : Defs()) {
      switch (d.cell) {
        // The row-number cell is left empty here.
        case Cell::RowNumber: out.cells.emplace_back(); break;
        case Cell::Text: out.cells.push_back(row.GetWString(d.key, static_cast<size_t>(d.size))); break;
        case Cell::Date10: out.cells.push_back(row.GetWString(d.key, 10)); break;
        case Cell::State: out.cells.push_back(language.WaybillStateText(state)); break;
        case Cell::ItemType: out.cells.push_back(language.ItemTypeText(row.GetInt(d.key, 0))); break;
        case Cell::PayWay: out.cells.push_back(language.PayWayText(row.GetInt(d.key, 0))); break;
        case Cell::Integer:
          out.cells.push_back(QString::number(row.GetInt(d.key, 0)).toStdU16String());
          break;
        case Cell::Fixed2: out.cells.push_back(Format("%.2f", row.GetDouble(d.key, 0))); break;
        case Cell::Fixed3: out.cells.push_back(Format("%.3f", row.GetDouble(d.key, 0))); break;
        case Cell::Hundredths:
          // The reply holds an integer count of hundredths, so 1234 is shown as "12.34".
          out.cells.push_back(Format("%.2f", row.GetInt(d.key, 0) / 100.0));
          break;
        case Cell::Paid: out.cells.push_back(row.GetInt(d.key, 0) > 0 ? u"√" : u""); break;
      }
    }
    // The day count reads the business date (key "4") and the arrival date (key "18"), each cut to
    // 31 characters before parsing.
    const int days = RecordCheckDays(ParseDate(row.GetWString("4", 31)),
                                     ParseDate(row.GetWString("18", 31)), now);
    out.cells.push_back(QString::number(days).toStdU16String());
    rows.push_back(std::move(out));
    any = true;
  }
  return any;
}

// The reply lock is held across both the query and the copy of its text. A negative result passes
// through; results from 0 to 9 return 0 and leave reply untouched. The link is captured by
// reference, so it must outlive the query.
RecordCheckQuery MakeServerRecordCheckQuery(CServerLink& link) {
  return [&link](const std::string& sql, std::string& reply) {
    auto guard = link.LockReply();
    const auto& types = RecordCheckColumnTypes();
    const int sent = link.SqlQuery(sql, types);
    if (sent < 10) return sent < 0 ? sent : 0;
    reply = guard.Text();
    return sent;
  };
}

// stop is checked before each request; chunks counts requests, rows counts delivered rows, and
// each failure text carries the row count read so far.
RecordCheckLoad RunRecordCheckLoad(const RecordCheckQuery& query, const std::string& statement,
                                   const std::function<void(std::vector<RecordCheckRow>)>& deliver,
                                   const std::function<bool()>& stop) {
  RecordCheckLoad load;
  std::string sql = statement;
  uint32_t last = 0;
  bool first = true;
  std::string reply;
  while (!(stop && stop())) {
    ++load.chunks;
    reply.clear();
    const int sent = query(sql, reply);
    const pagedlist::Reply kind = pagedlist::ReadReply(sent, reply);
    if (kind == pagedlist::Reply::kFailed) {
      // A failed request is never the end of the list: the first is said
      // with its reason, a later one as a list that stops short.
      load.empty = first;
      if (first) load.failure = RequestFailureText(sent, reply);
      if (load.failure.empty()) load.failure = AppLanguage().TextWithNumber(kListIncompleteText, load.rows);
      break;
    }
    std::vector<RecordCheckRow> rows;
    // Starting at last keeps a chunk of lower ids from moving the continuation point backwards.
    uint32_t highest = last;
    if (kind != pagedlist::Reply::kRows || !ReadRecordCheckRows(reply, QDateTime::currentDateTime(), rows, highest)) {
      // A reply that brings no rows but says more remain leaves them unread:
      // the list stops short.  An empty page, or a last one, is its end.
      if (kind == pagedlist::Reply::kCut || (kind == pagedlist::Reply::kRows && pagedlist::MoreRows(reply)))
        load.failure = AppLanguage().TextWithNumber(kListIncompleteText, load.rows);
      else
        load.empty = first;
      break;
    }
    first = false;
    load.rows += static_cast<int>(rows.size());
    deliver(std::move(rows));
    // A reply that says no more rows remain is the normal end, without a failure.
    if (!pagedlist::MoreRows(reply)) break;
    // A chunk that brings no higher record id would ask for itself again:
    // the rows behind it stay unread.
    if (highest <= last) {
      load.failure = AppLanguage().TextWithNumber(kListIncompleteText, load.rows);
      break;
    }
    last = highest;
    // Each chunk is built from the original statement, so id conditions never pile up.
    sql = RecordCheckNextChunk(statement, last);
  }
  return load;
}
