/*
 * Shows Qt's own folder dialog with an added check box and keeps the path, start folder and
 * recurse setting for the getters. The path and the setting are written into the object while the
 * dialog is still open, through connections that end with the local picker.
 */
#include "graphics/dialogs/CDirectoryBrowser.h"

#include "core/StringConversion.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

namespace ZEVO::Graphics {

CDirectoryBrowser::CDirectoryBrowser() = default;

CDirectoryBrowser::~CDirectoryBrowser() = default;

bool CDirectoryBrowser::ShowWindow()
{
    return ShowWindow(std::wstring(), true);
}

bool CDirectoryBrowser::ShowWindow(const std::wstring& startFolder, bool recurse)
{
    m_startFolder = startFolder;
    if (m_startFolder.empty() || m_startFolder.back() != L'/')
        m_startFolder += L'/';
    m_recurse = recurse;

    QFileDialog picker(nullptr, QStringLiteral("Select folder"));
    picker.setObjectName(QStringLiteral("CDirectoryBrowser"));
    picker.setOption(QFileDialog::DontUseNativeDialog, true);
    picker.setOption(QFileDialog::ShowDirsOnly, true);
    picker.setFileMode(QFileDialog::Directory);
    std::string start;
    // If the conversion fails, the picker opens on its default folder.
    if (ZEVO::Core::WStringToString(m_startFolder, start, ZEVO::Core::CP_UTF8))
        picker.setDirectory(QString::fromStdString(start));

    // Owned by the picker, which deletes it.
    auto* box = new QCheckBox(QStringLiteral("Include Subfolders"), &picker);
    box->setObjectName(QStringLiteral("IncludeSubfolders"));
    box->setChecked(m_recurse);
    // Only the dialog drawn by Qt has this grid layout, hence DontUseNativeDialog above; the box
    // takes a new row across all columns.
    if (auto* grid = qobject_cast<QGridLayout*>(picker.layout()))
        grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
    QObject::connect(box, &QCheckBox::toggled, [this](bool checked) { m_recurse = checked; });
    QObject::connect(&picker, &QFileDialog::currentChanged, [this](const QString& path) {
        if (QFileInfo(path).isDir())
            m_selectedPath = path.toStdString();
    });

    if (picker.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = picker.selectedFiles();
    if (chosen.isEmpty())
        return false;
    // The accepted folder replaces the one noted while browsing.
    m_selectedPath = chosen.front().toStdString();
    return true;
}

} // namespace ZEVO::Graphics
