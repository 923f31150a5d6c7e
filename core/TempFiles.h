#pragma once

#include <string>

namespace ZEVO::Core {

// The folder for temporary files: $TMPDIR when it names a folder, else /tmp.
std::string GetTempDir();

// Creates a new, empty file prefix + "XXXXXX" + suffix in the temporary folder
// (mode 0600, never an existing file) and answers its path. Throws
// std::runtime_error with the system's reason when it cannot be created.
std::string CreateTempFile(const std::string& prefix, const std::string& suffix = std::string());

// Creates a new folder prefix + "XXXXXX" in the temporary folder (mode 0700)
// and answers its path. Throws std::runtime_error when it cannot be created.
std::string CreateTempFolder(const std::string& prefix);

// A private temporary folder that is removed with everything in it when the
// object is destroyed.
class CTempFolder
{
public:
    explicit CTempFolder(const std::string& prefix = "zevo");
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    ~CTempFolder();

    const std::string& Path() const { return m_path; }
    // Path() + "/" + name.
    std::string File(const std::string& name) const;

private:
    std::string m_path;
};

} // namespace ZEVO::Core
