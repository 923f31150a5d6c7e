/*
 * Shows Qt's own folder dialog from a stored title and start folder and keeps the chosen path;
 * after a cancelled dialog the path of the last choice is still there.
 */
#include "graphics/dialogs/CDirBrowse.h"

#include <QDir>
#include <QFileDialog>

namespace ZEVO::Graphics {

CDirBrowse::CDirBrowse()
    : m_startFolder(QDir::currentPath().toStdString())
{
}

CDirBrowse::~CDirBrowse() = default;

int CDirBrowse::SetText(const char* title)
{
    if (!title)
        return 0;
    m_title = title;
    return 1;
}

int CDirBrowse::SetStartDir(const char* folder)
{
    // A refused folder leaves the earlier start folder in place; at first that is the working
    // folder at construction.
    if (!folder || !QFileInfo(QString::fromUtf8(folder)).isDir())
        return 0;
    m_startFolder = folder;
    return 1;
}

int CDirBrowse::DoModal()
{
    QFileDialog picker(nullptr, QString::fromStdString(m_title), QString::fromStdString(m_startFolder));
    picker.setObjectName(QStringLiteral("CDirBrowse"));
    picker.setOption(QFileDialog::DontUseNativeDialog, true);
    picker.setOption(QFileDialog::ShowDirsOnly, true);
    picker.setFileMode(QFileDialog::Directory);
    if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty())
        return 0;
    m_path = picker.selectedFiles().front().toStdString();
    return 1;
}

QString CDirBrowse::GetPathName() const
{
    return QString::fromStdString(m_path);
}

} // namespace ZEVO::Graphics
