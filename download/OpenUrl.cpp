#include "download/OpenUrl.h"

#include "download/CDownload.h"

#include "core/TempFiles.h"

#include <cstdio>
#include <stdexcept>

namespace ZEVO::Download {

bool FetchUrlToTemporaryFile(CDownload& download, const std::string& url, int timeoutSeconds,
                             std::vector<std::string>& temporaryFiles, std::string& path, std::string& error)
{
    std::string file;
    try {
        file = Core::CreateTempFile("ZEV", ".tmp");
    } catch (const std::runtime_error& failure) {
        error = failure.what();
        return false;
    }
    temporaryFiles.push_back(file);
    if (download.DownloadFile(url, file, timeoutSeconds) != 0) {
        error = download.GetLastError();
        return false;
    }
    path = file;
    return true;
}

void DeleteTemporaryFiles(const std::vector<std::string>& temporaryFiles)
{
    for (const auto& file : temporaryFiles)
        std::remove(file.c_str());
}

} // namespace ZEVO::Download
