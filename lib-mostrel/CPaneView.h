#pragma once

#include <QWidget>

#include <string>
#include <vector>

namespace ZEVO::Framework {

class CCommunicationManager;
class CTab;

// One pane of the main window: a plain form that holds the pane's tab sheet and keeps it
// filling the pane.
class CPaneView : public QWidget
{
public:
    explicit CPaneView(QWidget* parent = nullptr);
    ~CPaneView() override;

    // Makes a new sheet (the one before is deleted).
    void OnInitialUpdate();
    void LoadPages(CCommunicationManager& bus, const std::vector<std::string>& libraries);
    bool HasPages() const;
    CTab* GetTab() const { return m_tab; }
    // The pane's width at which each of its pages shows whole.
    int WholePagesWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CTab* m_tab = nullptr;
};

} // namespace ZEVO::Framework
