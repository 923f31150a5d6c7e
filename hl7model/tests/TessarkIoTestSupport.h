#pragma once

// Helpers shared by the reader and writer tests.

#include "hl7model/CAnnotatedECG.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace TessarkIoTest {

inline std::string Data(const char* name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

inline std::string SharedData(const char* name)
{
    return std::string(SHARED_TEST_DATA_DIR) + "/" + name;
}

// The value at a path, or "<missing>" when the path cannot be followed.
inline std::string Get(CAnnotatedECG& document, const char* path)
{
    std::string value;
    return document.GetTag(path, &value) ? value : "<missing>";
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ScratchPath
{
public:
    explicit ScratchPath(const char* name)
        : m_path(std::string(testing::TempDir()) + "tessark_io_" + std::to_string(getpid()) + "_" + name)
    {
        std::remove(m_path.c_str());
    }
    ~ScratchPath() { std::remove(m_path.c_str()); }
    const char* c_str() const { return m_path.c_str(); }
    const std::string& str() const { return m_path; }

private:
    std::string m_path;
};

} // namespace TessarkIoTest
