#pragma once

#include <string>

// The running program's product name and version. ELF files carry no version resource: the
// values are the build's own (the project version set in CMake), the same for every module of
// one build.
class CFileVersion
{
public:
    CFileVersion();
    ~CFileVersion();

    // Answers non-zero; the getters answer empty texts until Open has run.
    int Open();
    std::string GetProductName() const;
    // The four-part version, for example "2.0.0.0".
    std::string GetProductVersion() const;

private:
    bool m_bOpen = false;
};
