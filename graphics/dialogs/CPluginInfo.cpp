/*
 * Shows the kernel's plugins as a list beside the details of the selected one, and lets the user
 * load more. OnInitDialog asks the kernel for its keys and copies each plugin's texts into
 * m_records, which the selection handler then reads without going back to the kernel. Both load
 * handlers follow the same path: choose, remember the folder in m_lastFolder, load, report the
 * outcome, then run OnInitDialog again so that list and records match the kernel.
 */
#include "graphics/dialogs/CPluginInfo.h"

#include "controls/PlainText.h"
#include "Lib-PluginSystem/CKernel.h"
#include "core/StringConversion.h"
#include "graphics/dialogs/CDirectoryBrowser.h"
#include "graphics/dialogs/DialogResult.h"
#include "graphics/dialogs/DialogUnits.h"

#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem/path.hpp>

#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <list>
#include <memory>
#include <stdexcept>

namespace ZEVO::Graphics {

// A null kernel is accepted and gives an empty list. The controls are children of the dialog,
// which deletes them.
CPluginInfo::CPluginInfo(ZEVO::PluginSystem::CKernel* kernel, int loadingAllowed, QString lastFolder, QWidget* parent)
    : QDialog(parent)
    , m_kernel(kernel)
    , m_loadingAllowed(loadingAllowed)
    , m_lastFolder(std::move(lastFolder))
{
    setObjectName(QStringLiteral("PLUGININFO"));
    setWindowTitle(QStringLiteral("Plugins info"));
    // The font must be set before du is built, because the dialog units are worked out from it.
    setFont(TemplateFont(8));
    const DialogUnits du(font());
    setFixedSize(du.Size(380, 147));

    // The group box is a sibling of the controls drawn inside it, not their parent, so every
    // rectangle here is measured from the dialog's own corner.
    m_listGroup = new QGroupBox(QStringLiteral("Available Plugins "), this);
    m_listGroup->setObjectName(QStringLiteral("ctl505"));
    m_listGroup->setGeometry(du.Rect(7, 4, 150, 118));
    m_pluginList = new QListWidget(this);
    m_pluginList->setObjectName(QStringLiteral("ctl1021"));
    m_pluginList->setGeometry(du.Rect(14, 16, 136, 100));

    auto* detailGroup = new QGroupBox(QStringLiteral("Plugin Information"), this);
    detailGroup->setGeometry(du.Rect(164, 4, 209, 118));
    m_nameAndVersion = new QLineEdit(this);
    m_nameAndVersion->setObjectName(QStringLiteral("ctl1022"));
    m_nameAndVersion->setReadOnly(true);
    m_nameAndVersion->setGeometry(du.Rect(171, 16, 195, 12));
    m_file = new QPlainTextEdit(this);
    m_file->setObjectName(QStringLiteral("ctl1024"));
    m_file->setReadOnly(true);
    m_file->setGeometry(du.Rect(171, 32, 195, 22));
    // A path has no spaces to wrap at: it breaks anywhere, and its end, the file name, stays in sight.
    m_file->setWordWrapMode(QTextOption::WrapAnywhere);
    m_file->document()->setDocumentMargin(1);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("ctl1023"));
    m_description->setReadOnly(true);
    m_description->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_description->setGeometry(du.Rect(171, 58, 195, 40));
    auto* createdBy = new QLabel(QStringLiteral("Created by:"), this);
    createdBy->setGeometry(du.Rect(171, 104, 40, 10));
    m_author = new QLineEdit(this);
    m_author->setObjectName(QStringLiteral("ctl1026"));
    m_author->setReadOnly(true);
    m_author->setGeometry(du.Rect(212, 102, 154, 12));

    m_loadButton = new QPushButton(QStringLiteral("Load"), this);
    m_loadButton->setObjectName(QStringLiteral("ctl3000"));
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
    // the Enter key. With this off on both load buttons, Enter stays with Close, the default.
    m_loadButton->setAutoDefault(false);
    m_loadButton->setGeometry(du.Rect(164, 127, 60, 14));
    m_loadFolderButton = new QPushButton(QStringLiteral("Load Directory"), this);
    m_loadFolderButton->setObjectName(QStringLiteral("ctl3001"));
    m_loadFolderButton->setAutoDefault(false);
    m_loadFolderButton->setGeometry(du.Rect(230, 127, 70, 14));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("ctl1"));
    close->setDefault(true);
    close->setGeometry(du.Rect(313, 127, 60, 14));

    connect(m_pluginList, &QListWidget::currentRowChanged, this, [this] { OnLbnSelchangeListPlugins(); });
    connect(m_loadButton, &QPushButton::clicked, this, [this] { OnBnClickedLoadPlugins(); });
    connect(m_loadFolderButton, &QPushButton::clicked, this, [this] { OnBnClickedLoaddirectory(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    OnInitDialog();
}

CPluginInfo::~CPluginInfo() = default;

int CPluginInfo::DoModal()
{
    // Close ends in accept and so gives IDOK; Escape rejects the dialog and gives IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Rebuilds everything from nothing, so it can run any number of times. The detail fields are
// emptied too, since the selection they described goes with the old list.
void CPluginInfo::OnInitDialog()
{
    m_records.clear();
    {
        // The selection handler is already connected when this runs; blocking the list's signals
        // keeps it from being called while list and records are out of step.
        const QSignalBlocker blocker(m_pluginList);
        m_pluginList->clear();
    }
    m_nameAndVersion->clear();
    m_file->clear();
    m_description->clear();
    m_author->clear();

    if (m_kernel) {
        std::list<std::string> keys;
        m_kernel->GetPluginNames(keys);
        for (const std::string& key : keys) {
            try {
                // All five answers are gathered before anything is stored, so a question that
                // throws leaves neither a record nor a row for that key.
                Record record{m_kernel->GetPluginName(key), m_kernel->GetPluginVersion(key), key,
                              m_kernel->GetPluginInfo(key), m_kernel->GetPluginAuthor(key)};
                // Copied out first, because the record is moved into the map on the next line and
                // the name is still needed for the row.
                const std::string name = record[0];
                m_records[name] = std::move(record);
                const QSignalBlocker blocker(m_pluginList);
                m_pluginList->addItem(QString::fromStdString(name));
            } catch (const std::exception&) {
                // A plugin unloaded between the listing and the question has nothing to show.
            }
        }
    }
    // Counts the stored records, so keys whose questions threw are not included.
    m_listGroup->setTitle(QStringLiteral("Available Plugins: %1 ").arg(m_records.size()));
    m_loadButton->setVisible(m_loadingAllowed != 0);
    m_loadFolderButton->setVisible(m_loadingAllowed != 0);
}

// For "$Revision: 1.31 $" the first step gives " V. 1.31 $" and the second removes the closing "
// $", leaving " V. 1.31". The space in front of "V." is what separates it from the name.
std::string CPluginInfo::NameAndVersion(const std::string& name, const std::string& version)
{
    std::string shown = version;
    boost::algorithm::replace_all(shown, "$Revision:", " V.");
    boost::algorithm::erase_all(shown, " $");
    return name + shown;
}

void CPluginInfo::OnLbnSelchangeListPlugins()
{
    const QListWidgetItem* item = m_pluginList->currentItem();
    if (!item)
        return;
    // The row's text is the map key, so rows must show exactly the name the record was stored
    // under.
    const auto found = m_records.find(item->text().toStdString());
    if (found == m_records.end())
        return;
    const Record& record = found->second;
    m_nameAndVersion->setText(QString::fromStdString(NameAndVersion(record[0], record[1])));
    m_file->setPlainText(QString::fromStdString(record[2]));
    // Setting the text puts the view back at its start; moving the cursor to the end scrolls a
    // long path to its file name. The tool tip holds the whole path.
    m_file->moveCursor(QTextCursor::End);
    m_file->ensureCursorVisible();
    m_file->setToolTip(m_file->toPlainText());
    m_description->setPlainText(QString::fromStdString(record[3]));
    m_author->setText(QString::fromStdString(record[4]));
}

void CPluginInfo::OnBnClickedLoadPlugins()
{
    QFileDialog chooser(this);
    chooser.setObjectName(QStringLiteral("LoadPluginFile"));
    chooser.setOption(QFileDialog::DontUseNativeDialog, true);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setDefaultSuffix(QStringLiteral("so"));
    if (!m_lastFolder.isEmpty())
        chooser.setDirectory(m_lastFolder);
    // Cancelling leaves the remembered folder, the list and the selection as they were.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const std::string path = chooser.selectedFiles().front().toStdString();
    // Remembered before the load is tried, so the next chooser opens in this folder even when the
    // load fails. For "/opt/plugins/a.so" it is "/opt/plugins".
    m_lastFolder = QString::fromStdString(boost::filesystem::path(path).parent_path().string());
    try {
        if (m_kernel)
            m_kernel->LoadPlugins(path, nullptr, false);
        ShowMessage(QStringLiteral("Plugin loaded correctly"), false);
    } catch (const std::runtime_error& error) {
        ShowMessage(QStringLiteral("Error: %1").arg(QString::fromUtf8(error.what()).trimmed()), true);
    }
    // Runs after a failure as well as a success, once the message has been dismissed.
    OnInitDialog();
}

void CPluginInfo::OnBnClickedLoaddirectory()
{
    std::wstring start;
    // toStdString yields UTF-8, so the conversion to the browser's wide text has to name that code
    // page.
    ZEVO::Core::StringToWString(m_lastFolder.toStdString(), start, ZEVO::Core::CP_UTF8);
    CDirectoryBrowser browser;
    if (!browser.ShowWindow(start, false))
        return;
    m_lastFolder = QString::fromStdString(browser.GetSelectedPath());
    // Override cursors form a stack, so this one needs exactly one restore on either way out. Both
    // branches restore it before their message, which would otherwise appear under the wait
    // cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Here the path is a folder, so the ".so" suffix and the user's choice about subfolders go
        // with it; the single-file load passes nullptr and false instead.
        if (m_kernel)
            m_kernel->LoadPlugins(browser.GetSelectedPath(), ".so", browser.GetRecurse());
        QApplication::restoreOverrideCursor();
        ShowMessage(QStringLiteral("Operation complete"), false);
    } catch (const std::runtime_error& error) {
        QApplication::restoreOverrideCursor();
        ShowMessage(QStringLiteral("Error: %1").arg(QString::fromUtf8(error.what()).trimmed()), true);
    }
    OnInitDialog();
}

void CPluginInfo::ShowMessage(const QString& text, bool error)
{
    // The box belongs to this function: exec blocks until the user answers, and the unique_ptr
    // then deletes it instead of leaving it to pile up over repeated loads.
    const std::unique_ptr<QMessageBox> box(ZEVO::Controls::MakeMessageBox(
        this, error ? QMessageBox::Critical : QMessageBox::Information, QApplication::applicationName(), text));
    box->setObjectName(QStringLiteral("PluginInfoMessage"));
    box->exec();
}

} // namespace ZEVO::Graphics
