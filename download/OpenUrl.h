#pragma once

#include <string>
#include <vector>

namespace ZEVO::Download {

class CDownload;

// The part of the shell's Open URL command below its dialog: a new temporary
// file "ZEV<unique>.tmp" (mode 0600) in the temporary folder, recorded in
// temporaryFiles before the transfer starts (so that it is deleted at exit
// even when the transfer fails), then the download of url into it with the
// time-out in seconds. True with path set on success; otherwise false with
// error holding the text to show (the system's reason, or the download's
// last-error text). The caller then empties the pool and opens path.
bool FetchUrlToTemporaryFile(CDownload& download, const std::string& url, int timeoutSeconds,
                             std::vector<std::string>& temporaryFiles, std::string& path, std::string& error);

// Deletes every file of the list in order; a file that cannot be deleted is
// skipped. Called at program exit.
void DeleteTemporaryFiles(const std::vector<std::string>& temporaryFiles);

} // namespace ZEVO::Download
