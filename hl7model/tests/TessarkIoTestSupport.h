#pragma once

// Helpers shared by the reader and writer tests.

#include "core/TempFiles.h"
#include "hl7model/CAnnotatedECG.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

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

// A file name not yet taken, in a private folder that goes with the object.
class ScratchPath
{
public:
    explicit ScratchPath(const char* name) : m_folder("tessark_io"), m_path(m_folder.File(name)) {}
    const char* c_str() const { return m_path.c_str(); }
    const std::string& str() const { return m_path; }

private:
    ZEVO::Core::CTempFolder m_folder;
    std::string m_path;
};

} // namespace TessarkIoTest
