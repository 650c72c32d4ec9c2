/*
 * Edits a waybill entry's goods lines and pieces in modal dialogs. The dialogs work on heap copies
 * of the lines, and the entry takes them back only when the goods dialog returns OK or the piece
 * dialog reports `piecesChanged`. `app` may be null; the dialogs then run without stores, a
 * dictionary, a scale or sounds.
 */
#include "entry/EntryLineDialogs.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/TextCodec.h"
#include "entry/GoodsListDlg.h"
#include "entry/PieceWeightDlg.h"
#include "platform/MessageBox.h"
#include "shell/AppSettings.h"
#include "shell/BrantleClientApp.h"

bool EditEntryGoods(QWidget* parent, CBrantleClientApp* app, WaybillEntry& entry) {
  std::vector<std::unique_ptr<GoodsLine>> lines;
  for (const GoodsLine& g : entry.goods) lines.push_back(std::make_unique<GoodsLine>(g));
  CGoodsListDlg dlg(parent);
  dlg.lines = &lines;
  dlg.ownerId = entry.loadedId;
  if (app != nullptr) {
    dlg.goodsStore = &app->GoodsLines();
    dlg.SetPlaceDictionary(&app->PlaceDictionary());
  }
  // On cancel the entry keeps its goods untouched.
  if (dlg.DoModal() != platform::kIdOk) return false;
  entry.goods.clear();
  for (const auto& g : lines) entry.goods.push_back(*g);
  entry.goodsChanged = true;
  return true;
}

bool EditEntryPieces(QWidget* parent, CBrantleClientApp* app, WaybillEntry& entry, bool weighs) {
  // The piece dialog needs at least one piece. This count stays raised even when the function then
  // returns false.
  if (entry.itemCount <= 0) entry.itemCount = 1;
  std::vector<std::unique_ptr<PieceLine>> pieces;
  for (const PieceLine& p : entry.pieces) pieces.push_back(std::make_unique<PieceLine>(p));
  const char letter = app ? app->Settings().defaultDivisorLetter : 0;
  const char overrideLetter = app ? app->Settings().divisorLetterOverride : 0;
  CPieceWeightDlg dlg(entry.itemCount, &pieces,
                      TypedDecimal(entry.texts[4]), entry.loadedId,
                      letter, overrideLetter, parent);
  if (app != nullptr) {
    if (weighs) dlg.SetScaleSource(&app->ScaleReader());
    dlg.SetPlaceDictionary(&app->PlaceDictionary());
    dlg.SetSounds(&app->Sounds());
  }
  dlg.DoModal();
  if (!dlg.piecesChanged) return false;
  entry.pieces.clear();
  int64_t grams = 0;
  for (const auto& p : pieces) {
    entry.pieces.push_back(*p);
    // Without `app`, each piece adds its raw `ixWeight` instead of a chargeable weight.
    grams += app ? app->ChargeableWeight(p->ixLong, p->ixWidth, p->ixHeight, p->ixWeight,
                                         p->nxPercent, letter)
                 : p->ixWeight;
  }
  // The sum divided by 1000, to three decimals, replaces text 4: pieces of 1500 and 250 give
  // "1.750".
  entry.texts[4] = FormattedNumber("%.3f", grams / 1000.0);
  return true;
}
