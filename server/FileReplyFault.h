#pragma once
// Why a data reply left no file (CServerLink::DownloadFile and
// DownloadPicture).  Their result, the ReturnValue, cannot tell a file left
// unwritten from one written (it may even equal the code of a written file),
// so the link notes which step failed.  Read on the thread that made the
// request, right after it, as errno is.

namespace serverlink {

enum class FileReplyFault {
  kNone,        // written, or no reply with data came
  kNotWhole,    // the bytes did not decode to the ReturnValue's length
  kNotWritten,  // the local file could not be replaced (a full disk, a
                // folder that takes no files)
};

// The fault of the last file request made on this thread.
FileReplyFault LastFileReplyFault();

}  // namespace serverlink
