#pragma once

#include "ecgmodel/CLeadID.h"
#include "graphics/dialogs/CPropertyPage.h"
#include "graphics/options/CViewOptions.h"

#include <array>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace ZEVO::Graphics {

// The "Display Options" page: pulse, scroll bars, toolbar, time line, superimposition, leads,
// seconds and millivolts per strip, columns, and the order in which the leads fill the columns.
class CDisplayOptionsDlg : public CPropertyPage
{
public:
    explicit CDisplayOptionsDlg(CViewOptions& view, QWidget* parent = nullptr);

    void OnInitDialog();
    // Refuses a value with its message (and answers false); the switches are written anyway.
    bool OnApply() override;
    // Fills the order lists from the working order and the column count.
    void ModifyOrder();
    // Moves the highlighted lead one place later (change > 0) or earlier (change < 0).
    void OnDeltaposSpinOrder(int change);

    const std::vector<ZEVO::CLeadID>& WorkingOrder() const { return m_order; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnClickList(int list, int row);

    CViewOptions& m_view;
    std::vector<ZEVO::CLeadID> m_order;
    int m_highlightList = -1;
    int m_highlightRow = -1;
    QRadioButton* m_into;
    QRadioButton* m_out;
    QCheckBox* m_vertBars;
    QCheckBox* m_horBars;
    QCheckBox* m_toolbar;
    QCheckBox* m_timeline;
    QRadioButton* m_above;
    QRadioButton* m_below;
    QCheckBox* m_superimposed;
    QCheckBox* m_global;
    QLineEdit* m_leads;
    QLineEdit* m_seconds;
    QLineEdit* m_millivolts;
    QComboBox* m_columns;
    QSpinBox* m_upDown;
    std::array<QListWidget*, 4> m_lists{};
};

} // namespace ZEVO::Graphics
