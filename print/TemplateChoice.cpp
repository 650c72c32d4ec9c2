/*
 * Lists one kind's template names from the server and makes a chosen name a slot's current
 * template. ListTemplateNames turns the slot into its kind and passes the query to
 * ReadTemplateNames. TakeChosenTemplate fetches the named model through the template cache.
 */
#include "print/TemplateChoice.h"

#include <cstdint>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "print/TemplateCache.h"

int TemplateSlotOfCommand(int command) {
  switch (command) {
    case 32813: return kLabelSlot;
    case 32815: return kWaybillSlot;
    case 32814: return kInvoiceSlot;
    default: return -1;
  }
}

std::vector<std::u16string> ListTemplateNames(const SqlRunner& run, int slot) {
  std::string kind = TemplateKindName(slot);
  // An unknown slot gives an empty kind, so no query is sent.
  if (kind.empty() || !run) return {};
  return ReadTemplateNames(run, "SELECT cname FROM brantle.dbo.sys_model WHERE ckind='" + kind + "' ORDER BY cname");
}

std::vector<std::u16string> ReadTemplateNames(const SqlRunner& run, std::string_view sql) {
  // A template's name: at most 31 bytes of a 32-byte column.
  static const uint32_t kTypes[] = {pagedlist::KeyTextType(32)};
  static constexpr pagedlist::KeyColumn kKey[] = {{"cname", "0", pagedlist::KeyColumn::kText, 32}};
  std::vector<std::u16string> names;
  // The one key column lets ReadWholeList join however many replies the server sends. Each row's
  // column "0" becomes one name, and empty names are dropped.
  const pagedlist::Outcome outcome = ReadWholeList(run, sql, kTypes, kKey, [&](std::string_view row) {
    std::string name = JsonGetString("0", row, 30);
    if (!name.empty()) names.push_back(WideFromGbk(name));
  });
  // Passes the outcome and the count, so a list that stopped short is still returned and the
  // operator is told.
  ListCameWhole(outcome, names.size(), AppLanguage());
  return names;
}

int TakeChosenTemplate(CTemplateCache& cache, CServerLink& link, const std::string& programFolder,
                       int slot, const std::u16string& chosen) {
  // Only slots in 0..kTemplateSlotCount-1 are accepted.
  if (chosen.empty() || slot < 0 || slot >= kTemplateSlotCount) return 0;
  std::string name = GbkFromWide(std::u16string_view(chosen).substr(0, 31));
  // A null model means the template could not be fetched, and the slot keeps its current template.
  CTemplateModel* model = cache.Find(link, programFolder, TemplateKindName(slot), name);
  if (!model) return 0;
  cache.SetCurrent(slot, model);
  return 1;
}
