#pragma once

#include <string>

class QCheckBox;

namespace ZEVO::Graphics {

// A folder picker with an "Include Subfolders" check box. It may be shown more than once; the
// selected path keeps the folder of the last selection.
class CDirectoryBrowser
{
public:
    CDirectoryBrowser();
    CDirectoryBrowser(const CDirectoryBrowser& other) = default;
    CDirectoryBrowser& operator=(const CDirectoryBrowser& other) = default;
    ~CDirectoryBrowser();

    // Opens the picker on startFolder (a separator is appended when missing; an empty folder
    // opens on the root) with the box ticked when recurse is true. True when a folder was chosen.
    bool ShowWindow(const std::wstring& startFolder, bool recurse);
    bool ShowWindow();

    const std::string& GetSelectedPath() const { return m_selectedPath; }
    const bool& GetRecurse() const { return m_recurse; }
    const std::wstring& GetStartFolder() const { return m_startFolder; }

private:
    std::string m_selectedPath;
    std::wstring m_startFolder;
    bool m_recurse = false;
};

} // namespace ZEVO::Graphics
