#pragma once

#include "ecgmodel/CProtocol.h"
#include "graphics/dialogs/CPropertyPage.h"

#include <QStringList>

#include <map>

class CXListCtrl;
class QPushButton;

namespace ZEVO::Graphics {

// One protocol of the "Protocol Setup" sheet: a table of rows "Measure", "Number", "Expected
// Lead", each a drop-down list filled from the protocol's catalogue. The protocol changes only
// when the page is applied.
class CProtocolPage : public CPropertyPage
{
public:
    // The title is copied.
    CProtocolPage(ZEVO::CProtocol& protocol, const QString& title, QWidget* parent = nullptr);

    void OnInitDialog();
    // Rebuilds the protocol's entries from the rows; a row the catalogue refuses shows
    // "<title> protocol is invalid", the reason and "Please modify it.", and answers false.
    bool OnApply() override;

    void OnAddRow();       // "+"
    void OnRemoveRow();    // "-"
    void OnAllLeads();     // "A": the selected row once for each lead its measurement allows
    void OnCellPicked(int row, int column);

    CXListCtrl* List() const { return m_list; }

private:
    // Fills row with measurement label, number and lead label; position 0 where a text is unknown.
    void FillRow(int row, const QString& measure, int number, const QString& lead);
    void FillLeadCell(int row, const QString& measure, const QString& lead);
    ZEVO::CAnnotationID RowMeasurement(int row) const;
    ZEVO::CLeadID RowLead(int row, const ZEVO::CAnnotationID& measurement) const;

    ZEVO::CProtocol& m_protocol;
    CXListCtrl* m_list;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_all;
    QStringList m_measureNames;
    QStringList m_numberTexts;
    std::map<QString, QStringList> m_leadNames; // by measure label, first catalogue entry wins
    bool m_numbersAsLists = true;
};

} // namespace ZEVO::Graphics
