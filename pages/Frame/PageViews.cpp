/*
 * Sets up the ECG views that pages embed and carries their settings between runs. A page obtains
 * its view from CreatePageView first; the other functions then work on that view. PageOptionsPath
 * yields the path that loading and saving both take, and an empty path turns both into no-ops.
 * Nothing is stored here: state stays in the view, the page's properties and the settings file.
 */
#include "pages/Frame/PageViews.h"

#include "controls/CFileVersion.h"
#include "core/CLogger.h"
#include "core/CPropertyMap.h"
#include "core/LogLevel.h"
#include "core/UnsavedSettings.h"
#include "graphics/view/CExternalView.h"

#include <QPlainTextEdit>

#include <filesystem>

namespace ZEVO::Pages {

ZEVO::Graphics::CExternalView* CreatePageView(QWidget* parent)
{
    CFileVersion version;
    version.Open();
    auto* view = new ZEVO::Graphics::CExternalView(QString::fromStdString(version.GetProductName()),
                                                   QString::fromStdString(version.GetProductVersion()), parent);
    view->OnInitialUpdate();
    view->show();
    return view;
}

ZEVO::Graphics::CGridOptions PaperGridOptions()
{
    ZEVO::Graphics::CGridOptions grid;
    grid.Defaults();
    grid.LeastPixelsBetweenThinLines = 1;
    grid.ResolutionMode = 1;
    // At the captioned scales a thin box is 1 mm each way: 20 ms at 50 mm/s, and 0.1 mV at 10
    // mm/mV. The caption is plain text, so change it together with these spacings.
    grid.GridXThick = 100;
    grid.GridXThin = 20;
    grid.GridYThick = 500;
    grid.GridYThin = 100;
    grid.ResolutionLabel = "50 mm/S 10 mm/mV";
    grid.bEmphasizedGrid = true;
    return grid;
}

void BlackenCaliperLines(ZEVO::Graphics::CExternalView& view)
{
    if (!view.Calipers)
        return;
    for (ZEVO::Graphics::CMeasurementCaliper* caliper : {view.Calipers->m_time.get(), view.Calipers->m_voltage.get()}) {
        // Reads the whole set, changes one field and writes it back, so the caliper's other
        // settings carry over.
        ZEVO::Graphics::CALIPER_SETS settings = caliper->GetParametres();
        settings.lineColour = 0;
        caliper->SetParametres(settings);
    }
}

void LoadPageViewOptions(const ZEVO::Core::CPropertyMap& page, ZEVO::Graphics::CExternalView& view,
                         const std::string& path)
{
    std::error_code error;
    // The order matters: a missing file returns silently before Deserialize is tried, and the
    // error_code overload makes a failed lookup count as missing instead of throwing. Deserialize
    // returns non-zero on success.
    if (path.empty() || !std::filesystem::exists(path, error) || view.Deserialize(path) != 0)
        return;
    try {
        page.GetProperty<ZEVO::Logging::CLogger*>("Logger")
            ->Log(ZEVO::Logging::WARNING, __FILE__, __LINE__,
                  "Cannot load configuration file " + path + "; the view keeps its settings");
    } catch (const std::exception&) {
        // A page without a bus has no log to write to; the view goes on with its settings.
    }
}

std::string PageOptionsPath(const ZEVO::Core::CPropertyMap& page, const char* fileName)
{
    const auto& folder = page.GetProperty<std::string>("ConfigurationPath");
    // Without this test, joining an empty folder with "a.cfg" would give the relative path
    // "a.cfg", and settings would land in the current directory.
    if (folder.empty())
        return std::string();
    return (std::filesystem::path(folder) / fileName).string();
}

void SavePageViewOptions(ZEVO::Graphics::CExternalView& view, const std::string& path)
{
    if (path.empty())
        return;
    std::string reason;
    // Zero means the save failed; reason then goes into the message.
    if (view.Serialize(path, reason) == 0)
        ZEVO::Core::SayUnsavedSettings(path, reason);
}

void SetInfoText(ZEVO::Graphics::CExternalView& view, const std::string& text)
{
    if (!view.TextField)
        return;
    QString plain = QString::fromStdString(text);
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    view.TextField->setPlainText(plain);
}

} // namespace ZEVO::Pages
