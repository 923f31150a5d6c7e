#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <map>
#include <string>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace ZEVO::PluginSystem {
class CKernel;
}

namespace ZEVO::Graphics {

// Lists the input plugins the kernel has loaded (name, version, file, description, author) and,
// when loading is allowed, loads one more plugin file or every plugin file of a folder.
class CPluginInfo : public QDialog
{
    Q_OBJECT

public:
    // kernel is not owned. lastFolder: where the load choosers open.
    CPluginInfo(ZEVO::PluginSystem::CKernel* kernel, int loadingAllowed, QString lastFolder, QWidget* parent = nullptr);
    ~CPluginInfo() override;

    int DoModal();
    QString GetLastAccessDir() const { return m_lastFolder; }

    // Fills the list from the kernel; run again after every load.
    void OnInitDialog();

    // The detail line of a plugin: "HL7 Reader V. 1.31" for the version "$Revision: 1.31 $"; a
    // version without the keyword follows the name unchanged.
    static std::string NameAndVersion(const std::string& name, const std::string& version);

private:
    // name, version, key (the file as the kernel keeps it), description, author
    using Record = std::array<std::string, 5>;

    void OnLbnSelchangeListPlugins();
    void OnBnClickedLoadPlugins();
    void OnBnClickedLoaddirectory();
    void ShowMessage(const QString& text, bool error);

    QListWidget* m_pluginList = nullptr;
    QLineEdit* m_nameAndVersion = nullptr;
    QPlainTextEdit* m_file = nullptr;
    QLineEdit* m_author = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QGroupBox* m_listGroup = nullptr;
    QPushButton* m_loadButton = nullptr;
    QPushButton* m_loadFolderButton = nullptr;
    ZEVO::PluginSystem::CKernel* m_kernel;
    int m_loadingAllowed;
    QString m_lastFolder;
    std::map<std::string, Record> m_records;
};

} // namespace ZEVO::Graphics
