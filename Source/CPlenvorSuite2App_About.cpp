// The About box, with its buttons for the plugin information and the license agreement.
#include "Source/CPlenvorSuite2App.h"

#include "Source/CMainFrame.h"
#include "controls/CFileVersion.h"
#include "graphics/dialogs/CPluginInfo.h"
#include "graphics/dialogs/CTextShowDlg.h"
#include "graphics/dialogs/ZevoAbout.h"

#include <QApplication>

#include <filesystem>
#include <fstream>

namespace {

// Resource id of the program's icon, shown in the About box.
constexpr int ApplicationIconId = 128;

} // namespace

// The two buttons call back into the static members below through plain function pointers. The
// plugin button is given this as its data, while the license button is given null, so
// OnAboutLicense has to find the application by itself.
void CPlenvorSuite2App::OnAppAbout()
{
    CFileVersion version;
    version.Open();
    ZEVO::Graphics::ZevoAbout about(ApplicationName, version.GetProductVersion().c_str(), ApplicationIconId,
                                    "Plugins", &CPlenvorSuite2App::OnAboutPlugins, this, "License",
                                    &CPlenvorSuite2App::OnAboutLicense, nullptr, nullptr, nullptr, nullptr,
                                    m_mainFrame.get());
    about.DoModal();
}

void CPlenvorSuite2App::OnAboutPlugins(void* data)
{
    auto* app = static_cast<CPlenvorSuite2App*>(data);
    // Parented to the modal box on top, here the About box, so that it opens above that box rather
    // than behind it.
    ZEVO::Graphics::CPluginInfo dialog(app->m_kernel, 1, QString::fromStdString(app->m_options.LastPluginFolder),
                                       QApplication::activeModalWidget());
    dialog.DoModal();
    // Taken back however the dialog was closed, so the folder is kept in the options and offered
    // the next time.
    app->m_options.LastPluginFolder = dialog.GetLastAccessDir().toStdString();
}

void CPlenvorSuite2App::OnAboutLicense(void* /*data*/)
{
    // Gives null when there is no application object or it is of another class; the button then
    // does nothing.
    auto* app = dynamic_cast<CPlenvorSuite2App*>(QCoreApplication::instance());
    if (app == nullptr)
        return;
    const std::string path = (std::filesystem::path(app->ProgramFolder()) / "license.txt").string();
    if (!app->ShowTextFile("License agreement", path))
        app->ShowMessage("License file not found. Product installation is corrupt.", QMessageBox::Critical);
}

bool CPlenvorSuite2App::ShowTextFile(const std::string& title, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return false;
    // The dialog gets the open stream itself, so file has to stay in scope until DoModal returns.
    // A true result therefore comes only after the window was closed.
    ZEVO::Graphics::CTextShowDlg dialog(title, file, QApplication::activeModalWidget());
    dialog.DoModal();
    return true;
}
