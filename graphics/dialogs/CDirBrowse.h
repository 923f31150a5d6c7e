#pragma once

#include <QString>

#include <string>

namespace ZEVO::Graphics {

// A small folder picker opened on a start folder of the caller's. Unlike the picker it stands in
// for, it never changes the process's working folder.
class CDirBrowse
{
public:
    CDirBrowse();
    virtual ~CDirBrowse();

    // The picker's title line; FALSE (0) for a null title.
    int SetText(const char* title);
    // TRUE (1) when the folder exists and becomes the start folder, FALSE (0) otherwise.
    int SetStartDir(const char* folder);
    // 1 when a folder was chosen, 0 otherwise.
    int DoModal();
    QString GetPathName() const;

private:
    std::string m_path;
    std::string m_title;
    std::string m_startFolder;
};

} // namespace ZEVO::Graphics
