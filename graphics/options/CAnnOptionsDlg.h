#pragma once

#include "graphics/dialogs/CPropertyPage.h"
#include "graphics/options/AnnModeOptions.h"
#include "graphics/options/CAnnOptions.h"

class CColorEdit;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace ZEVO::Graphics {

// The "Annotation Options" page: per kind of annotation the caliper and region colours and the
// caliper, region and label switches, and the colour that shades a selected annotation. It works
// on copies; the view's records change only when the page is applied.
class CAnnOptionsDlg : public CPropertyPage
{
public:
    CAnnOptionsDlg(CAnnModeOptions& kinds, CAnnOptions& selected, QWidget* parent = nullptr);

    void OnInitDialog();
    // The view's per-kind map and selected-annotation record take the page's copies.
    bool OnApply() override;

    // Shows the selected kind's colours and switches; hides the region controls of kinds without one.
    void OnModify();
    // The three check boxes into the selected kind's working entry.
    void OnModifyCheck();
    void OnBnClickedButtonCaliperColor();
    void OnBnClickedButtonRegionColor();
    void OnBnClickedSelectedColor();
    // Shows or hides the page's control with that id, when there is one.
    void ShowItem(bool show, int id);

    const CAnnModeOptions& WorkingKinds() const { return m_workingKinds; }
    const CAnnOptions& WorkingSelected() const { return m_workingSelected; }

private:
    CAnnOptions* SelectedEntry();

    CAnnModeOptions& m_kinds;
    CAnnOptions& m_selected;
    CAnnModeOptions m_workingKinds;
    CAnnOptions m_workingSelected;
    QComboBox* m_kind;
    CColorEdit* m_caliperColour;
    CColorEdit* m_regionColour;
    CColorEdit* m_selectedColour;
    QPushButton* m_caliperButton;
    QPushButton* m_regionButton;
    QPushButton* m_selectedButton;
    QCheckBox* m_displayCaliper;
    QCheckBox* m_displayRegion;
    QCheckBox* m_displayLabel;
};

} // namespace ZEVO::Graphics
