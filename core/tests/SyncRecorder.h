#pragma once

#include <string>
#include <vector>

namespace ZEVO::Testing {

// While one exists, every fsync the test program makes (the libraries' included) is noted with
// the path of what was synced, every syncfs with "file system of" and the path it was asked
// through, then done as usual.
class CSyncRecorder
{
public:
    CSyncRecorder();
    ~CSyncRecorder();
    CSyncRecorder(const CSyncRecorder&) = delete;
    CSyncRecorder& operator=(const CSyncRecorder&) = delete;

    std::vector<std::string> Synced() const;
};

} // namespace ZEVO::Testing
