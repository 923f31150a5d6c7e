#pragma once

#include "graphics/dialogs/CResizablePropertySheet.h"

#include <string>
#include <vector>

namespace ZEVO::Framework {

class CCommunicationManager;
class CGraphicModule;

// The tab sheet of one pane: its tabs are the page modules loaded from libraries, in loading
// order. Until pages are loaded it holds one placeholder page.
class CTab : public ZEVO::Graphics::CResizablePropertySheet
{
public:
    explicit CTab(QWidget* parent);
    // The pages go with the sheet: each one is taken off the bus first, where it saves what it
    // keeps, then deleted.
    ~CTab() override;

    // Replaces the placeholder with one tab per library that yields a page. A library that is
    // missing, holds no page, or whose page throws while it is made or registered is skipped
    // with a warning on the bus's logger. Each page is registered on the bus before it gets
    // its tab; a page whose module name is registered already is shown but not registered.
    // Every page is then initialised once, in order, and the first one is made current.
    void LoadPages(CCommunicationManager& bus, const std::vector<std::string>& libraries);
    int NumberOfPages() const { return static_cast<int>(m_pages.size()); }
    const std::vector<CGraphicModule*>& GetPages() const { return m_pages; }
    // The sheet's width at which each page gets its minimumSizeHint's width.
    int WholePagesWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<CGraphicModule*> m_pages;
    // The bus of the pages: set with the first page.
    CCommunicationManager* m_bus = nullptr;
};

} // namespace ZEVO::Framework
