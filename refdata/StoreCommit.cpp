/*
 * Wraps a commit or touch of a CMappedRecordFile so that a failed write, or a store that is not
 * open, reaches the operator as an error box. Both wrappers clear errno first, so the box shows
 * the system error text only when the store gives no failure text of its own and the failed call
 * set errno.
 */
#include "refdata/StoreCommit.h"

#include <cerrno>
#include <cstring>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "platform/MessageBox.h"

bool TellStoreWriteFailed(CMappedRecordFile& store) {
  std::u16string reason = store.FailureText();
  if (reason.empty() && errno != 0) reason = WideFromNarrow(std::strerror(errno), 65001);
  std::u16string text = AppLanguage().Text(kStoreWriteFailedText);
  ReplaceAllW(text, u"%1", WideFromNarrow(store.Path().string(), 65001));
  ReplaceAllW(text, u"%2", reason);
  platform::ShowMessageBox(text, {}, platform::kMbOk | platform::kMbIconError);
  return false;
}

bool CommitStoreOrTell(CMappedRecordFile& store) {
  errno = 0;
  if (store.IsOpen() && store.Commit() != 0) return true;
  return TellStoreWriteFailed(store);
}

bool TouchStoreOrTell(CMappedRecordFile& store) {
  errno = 0;
  if (store.IsOpen() && store.Touch() != 0) return true;
  return TellStoreWriteFailed(store);
}
