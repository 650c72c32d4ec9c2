/*
 * Builds JSON replies shaped like the server's answers and applies them to a client list cache or
 * a destination table. Each fill calls BuildIndexes after ApplyReply so that the popup tests can
 * search the rows. Names go in as GBK and are stored in the JSON as wide text.
 */
#pragma once
// Small client lists and destination tables for the tests of the popups
// that search them, filled from the replies their server requests give.

#include <string>
#include <string_view>
#include <vector>

#include "common/Json.h"
#include "common/TextCodec.h"
#include "refdata/ClientListCache.h"
#include "refdata/DestinationTable.h"

namespace suggesttest {

// The code and name are GBK strings, converted to wide text before they are written.
inline std::string ClientRow(int id, const std::string& code, const std::string& name) {
  std::string out = "{\"i\":" + std::to_string(id) + ",";
  JsonPutWString(out, "a", WideFromGbk(code), false);
  JsonPutWString(out, "n", WideFromGbk(name), true);
  return out + "}";
}

inline void FillClients(CClientListCache& cache, const std::vector<std::string>& rows) {
  std::string list;
  // Joins the rows with commas into one JSON array body.
  for (const std::string& r : rows) list += (list.empty() ? "" : ",") + r;
  cache.ApplyReply("{\"ReturnValue\":1,\"icIDx\":99,\"dLast\":\"2026-01-01 00:00:00\",\"bEnd\":true,"
                   "\"iDel\":[],\"List\":[" + list + "]}");
  cache.BuildIndexes();
}

inline std::string DestinationRow(int id, const std::string& code, const std::string& name,
                                  const std::string& english, const std::string& postcode = "") {
  // Fields a and t are the same for every row; only the id, texts and postcode vary.
  std::string out = "{\"i\":" + std::to_string(id) + ",\"a\":3,\"t\":4,";
  JsonPutWString(out, "c", WideFromGbk(code), false);
  JsonPutWString(out, "n", WideFromGbk(name), true);
  JsonPutWString(out, "e", WideFromGbk(english), true);
  JsonPutWString(out, "s", u"", true);
  // Only US is given a postcode, which shows in its row as [10001].
  JsonPutWString(out, "z", WideFromGbk(postcode), true);
  return out + "}";
}

// US, UA, UG and GB.
inline void FillDestinations(CDestinationTable& table) {
  // The reply lists US first, yet the destination rows come out in code order (UA, UG, US).
  const std::string list =
      DestinationRow(1, "US", GbkFromWide(u"美国"), "UNITED STATES", "10001") + "," +
      DestinationRow(2, "UA", GbkFromWide(u"乌克兰"), "UKRAINE") + "," +
      DestinationRow(3, "UG", GbkFromWide(u"乌干达"), "UGANDA") + "," +
      DestinationRow(4, "GB", GbkFromWide(u"英国"), "UNITED KINGDOM");
  table.ApplyReply("{\"ReturnValue\":1,\"iIDx\":9,\"dLast\":\"2026-01-01 00:00:00\",\"bEnd\":true,"
                   "\"iDel\":[],\"List\":[" + list + "]}");
  table.BuildIndexes();
}

}  // namespace suggesttest
