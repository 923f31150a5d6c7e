/*
 * Fills a tab sheet with page modules loaded from libraries and takes them down again. The sheet
 * starts with an empty page, which LoadPages removes before it loads, registers and adds each
 * library's page, and then initialises the pages in a second pass. Page titles reach the tabs
 * through an event filter. The destructor unregisters and deletes what LoadPages collected in
 * m_pages.
 */
#include "lib-mostrel/CTab.h"

#include "core/ExternalObject.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/CEmptyPage.h"
#include "lib-mostrel/CGraphicModule.h"
#include "lib-mostrel/MainFrameLog_p.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace ZEVO::Framework {

CTab::CTab(QWidget* parent)
    : CResizablePropertySheet("ZEVO Framework", parent)
{
    AddPage(new CEmptyPage);
}

CTab::~CTab()
{
    // Each page is taken out of the sheet before the sheet deletes its children, and leaves the
    // bus, where it saves its settings, while it is still whole.
    for (CGraphicModule* page : m_pages) {
        // From here on a title the page changes while unregistering no longer reaches this sheet.
        page->removeEventFilter(this);
        if (const int index = indexOf(page); index >= 0)
            removeTab(index);
        // removeTab does not delete the page or clear its parent, so it is detached here.
        page->setParent(nullptr);
        // An exception leaving a destructor would end the program, so a failure is only logged and
        // the page is still deleted below.
        try {
            m_bus->UnRegisterModule(page);
        } catch (const std::exception& error) {
            LogFrameWarning(*m_bus, __FILE__, __LINE__,
                            std::string("Page ") + page->CModule::Name() + " failed to unregister: " + error.what());
        } catch (...) {
            LogFrameWarning(*m_bus, __FILE__, __LINE__,
                            std::string("Page ") + page->CModule::Name() + " failed to unregister: unknown error");
        }
        delete page;
    }
}

void CTab::LoadPages(CCommunicationManager& bus, const std::vector<std::string>& libraries)
{
    if (GetPagesNum() > 0 && count() > 0) {
        QWidget* placeholder = widget(0);
        RemovePage(0);
        if (dynamic_cast<CEmptyPage*>(placeholder) != nullptr)
            delete placeholder;
    }

    // Each library has its own try block: one that fails is logged and skipped, and the next ones
    // still load.
    for (const std::string& library : libraries) {
        std::unique_ptr<ZEVO::Core::CObject> object;
        try {
            object.reset(ZEVO::Core::LoadExternalObject(library.c_str()));
            if (!object)
                throw std::runtime_error("Unable to find " + library);
            auto* page = dynamic_cast<CGraphicModule*>(object.get());
            if (page == nullptr)
                throw std::runtime_error(library + " holds no page");
            // Registered before the page is added, so its OnRegister runs before it is shown.
            bus.RegisterModule(page);
            // Until this point the unique_ptr deletes the object if the cast or the registration
            // fails; afterwards the sheet is responsible for it.
            object.release();
            // Set before a page enters m_pages, so the destructor can use m_bus for every page it
            // finds there.
            m_bus = &bus;
            AddPage(page);
            page->installEventFilter(this);
            m_pages.push_back(page);
        } catch (const std::exception& error) {
            LogFrameWarning(bus, __FILE__, __LINE__,
                            "Cannot load page module " + library + ": " + error.what());
        } catch (...) {
            LogFrameWarning(bus, __FILE__, __LINE__,
                            "Cannot load page module " + library + ": unknown error");
        }
    }

    // Runs after the loading loop so that every page that loaded is already on the bus when the
    // first one initialises. The filters are installed by then too, so a title set here reaches
    // its tab.
    for (CGraphicModule* page : m_pages) {
        try {
            page->InitializeOnce();
        } catch (const std::exception& error) {
            LogFrameWarning(bus, __FILE__, __LINE__,
                            std::string("Page ") + page->CModule::Name()
                                + " failed to initialise: " + error.what());
        }
    }
    if (!m_pages.empty()) {
        setCurrentIndex(0);
        update();
    }
}

bool CTab::eventFilter(QObject* watched, QEvent* event)
{
    // A page names its tab through its window title, which it may set when it initialises.
    if (event->type() == QEvent::WindowTitleChange) {
        if (auto* page = qobject_cast<QWidget*>(watched)) {
            const int index = indexOf(page);
            if (index >= 0)
                setTabText(index, page->windowTitle());
        }
    }
    // The title change is only observed; the base class decides whether the event goes on to the
    // page.
    return CResizablePropertySheet::eventFilter(watched, event);
}

// Takes the widest page and lets the style add the tab frame: with pages needing 300 and 420, the
// result is 420 plus the frame.
int CTab::WholePagesWidth() const
{
    // Starting from 0 ignores a page without a minimum size hint, whose width is -1; without pages
    // only the frame's width remains.
    int widest = 0;
    for (const CGraphicModule* page : m_pages)
        widest = std::max(widest, page->minimumSizeHint().width());
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_TabWidget, &option, QSize(widest, 0), this).width();
}

} // namespace ZEVO::Framework
