#pragma once

#include "signalprocessing/GlasgowRecords.h"

#include <string>

namespace ZEVO::Fiducials {

// The outside Glasgow interpretation library, loaded by absolute path for the object's life, and its
// five entry points. A copy loads the same library once more, so each object releases its own hold on it.
class CGLASGOWDLL
{
public:
    // Loads the library named by the setting HKEY_CURRENT_USER\Software\Zevo\Ondralis GlasgowLibrary
    // (an absolute path), or else mgrilib.so in the program's folder.
    CGLASGOWDLL();
    // Loads the library at this absolute path. Throws std::runtime_error "Could not load '<path>': <reason>"
    // when it cannot be loaded (a relative path included) and "Could not load one of the required
    // functions from '<path>': <reason>" when an entry point is missing; either is also written to the
    // debug output as a warning.
    explicit CGLASGOWDLL(const std::string& path);
    CGLASGOWDLL(const CGLASGOWDLL& other);
    CGLASGOWDLL& operator=(const CGLASGOWDLL& other);
    ~CGLASGOWDLL();

    // The library's file, and the folder that holds it.
    const std::string& GetPath() const { return m_path; }
    std::string GetFolder() const;

    // Where the default constructor looks for the library.
    static std::string DefaultPath();
    // Where the binding finds an outside file: the absolute path of the text value named setting under
    // HKEY_CURRENT_USER\Software\Zevo\Ondralis when it is set, else fileName in the program's folder.
    static std::string OutsidePath(const std::string& setting, const std::string& fileName);

    // Gives memory that the library allocated back to the library's own heap.
    void Release(void* memory) const;

    void* m_hModule = nullptr;
    Glasgow::ScaleLeadDataFunction m_pGRIScaleLeadDatad = nullptr;
    Glasgow::NoisyLeadCheckFunction m_pGRINoisyLeadCheckd = nullptr;
    Glasgow::AnalyseFunction m_pGriAnalysed = nullptr;
    Glasgow::VersionFunction m_pGriVersiond = nullptr;
    Glasgow::EnhanceLSBFunction m_pGRIEnhanceLSBd = nullptr;

private:
    void Load();

    std::string m_path;
    Glasgow::FreeFunction m_free = nullptr;
};

} // namespace ZEVO::Fiducials
