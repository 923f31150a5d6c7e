#pragma once

#include "graphics/dialogs/CPropertyPage.h"
#include "graphics/options/CGridOptions.h"
#include "graphics/options/CViewOptions.h"

class CColorEdit;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace ZEVO::Graphics {

// The "Grid Options" page: grid distances by paper preset or custom, grid colour and emphasis.
class CGridOptionsDlg : public CPropertyPage
{
public:
    static constexpr const char* MultipleMessage =
        "Distance between Thick Marks must be a multiple of distance between Thin Marks!";

    // view and the flag have no effect on the page.
    CGridOptionsDlg(CGridOptions& grid, CViewOptions& view, bool flag = false, QWidget* parent = nullptr);

    void OnInitDialog();
    // Refuses a distance that is empty or not above 0 with the page's message; the record keeps its values.
    bool OnApply() override;

    void OnRadioStyle();
    void OnCloseUp(QComboBox* closed);

private:
    int Preset() const;

    CGridOptions& m_grid;
    QCheckBox* m_draw;
    QCheckBox* m_scroll;
    QButtonGroup* m_presets;
    QComboBox* m_xThick;
    QComboBox* m_xThin;
    QComboBox* m_yThick;
    QComboBox* m_yThin;
    CColorEdit* m_colour;
    QPushButton* m_colourButton;
    QCheckBox* m_emphasis;
};

} // namespace ZEVO::Graphics
