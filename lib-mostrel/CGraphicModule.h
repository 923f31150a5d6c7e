#pragma once

#include "core/CObject.h"
#include "lib-mostrel/CModule.h"

#include <QWidget>

class QShowEvent;

namespace ZEVO::Framework {

// Base of every page: a page widget shown as a tab of a pane of the main window, and a module
// named like the page. The widget's objectName is the module name; the tab caption is the
// widget's window title, which the page sets.
class CGraphicModule : public QWidget, public ZEVO::Core::CObject, public CModule
{
public:
    explicit CGraphicModule(const char* name, QWidget* parent = nullptr);
    ~CGraphicModule() override;

    // Called once, just before the page is first shown (when its tab is first activated): the
    // page creates its child widgets here. The return value is kept for pages written against
    // the dialog convention and is not used.
    virtual bool OnInitDialog();

    bool IsInitialized() const { return m_bInitialized; }
    // Runs OnInitDialog unless it has run: the main window initialises every page of a pane
    // once it has loaded them, so pages build their widgets before any message reaches them.
    void InitializeOnce();

    // Both bases have a size(); in a page it means the widget's.
    using QWidget::size;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_bInitialized = false;
};

} // namespace ZEVO::Framework
