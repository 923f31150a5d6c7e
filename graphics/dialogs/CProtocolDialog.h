#pragma once

#include "ecgmodel/CProtocol.h"

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QTabWidget;

namespace ZEVO::Graphics {

class CProtocolPage;

// The "Protocol Setup" sheet: one page per protocol, titled with its name. OK applies every page
// (a page that refuses keeps the sheet open on it); Cancel leaves the protocols as they were.
class CProtocolDialog : public QDialog
{
public:
    // The protocols must outlive the sheet; their names are copied into the page titles.
    CProtocolDialog(std::vector<std::pair<std::string, ZEVO::CProtocol>>& protocols, QWidget* parent = nullptr);
    ~CProtocolDialog() override;

    // Shows the sheet modally; IDOK or IDCANCEL.
    int DoModal();
    // Applies every page in order; false at the first that refuses, which becomes the current tab.
    bool ApplyAll();

    const std::vector<CProtocolPage*>& Pages() const { return m_pages; }

private:
    QTabWidget* m_tabs;
    std::vector<CProtocolPage*> m_pages; // owned by the tab widget
};

} // namespace ZEVO::Graphics
