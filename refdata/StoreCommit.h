#pragma once
// A checked write of a local record store: the operator hears of a store
// whose changes did not reach the disk.

#include "refdata/MappedRecordFile.h"

// Language text of the message: "%1" the store's file, "%2" the reason.
inline constexpr int kStoreWriteFailedText = 21400;

// Commits the store; when the write fails (or the store is not open),
// shows text 21400 with the file and the reason and returns false.
bool CommitStoreOrTell(CMappedRecordFile& store);

// Shows text 21400 for a write of the store that failed, with the file and
// the reason; false.
bool TellStoreWriteFailed(CMappedRecordFile& store);

// As CommitStoreOrTell, but the store is flushed to the disk even when the
// change was made in place in a record (CMappedRecordFile::Touch): true
// once the change is on the disk.
bool TouchStoreOrTell(CMappedRecordFile& store);
