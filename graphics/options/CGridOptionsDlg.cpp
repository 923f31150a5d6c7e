/*
 * Lets the user pick grid distances from three paper presets or set them freely, along with the
 * colour and the emphasis. OnInitDialog fills the controls from the grid record, and OnApply
 * writes them back; between the two, changes stay in the controls. The combo boxes hold the
 * distances in either mode: OnRadioStyle puts a preset's values into them and locks them, and
 * OnCloseUp keeps the thick distance a multiple of the thin one when the user picks a value.
 */
#include "graphics/options/CGridOptionsDlg.h"

#include "controls/CColorEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace ZEVO::Graphics {

namespace {

struct PresetValues {
    int xThick, xThin, yThick, yThin;
};
// One thin step is 1 mm of paper: 40 ms per mm is 25 mm/s, and 100 µV per mm is 10 mm/mV.
constexpr std::array<PresetValues, 3> Presets = {{{200, 40, 500, 100}, {100, 20, 250, 50}, {100, 20, 500, 100}}};
// The preset's index is also its radio button's id, and Custom is the id after the last preset.
// Presets, captions and ids must stay in the same order.
constexpr int Custom = 3;

QComboBox* Distances(QWidget* parent, int id, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::number(id));
    box->addItems(items);
    return box;
}

// The number a distance list shows, or 0 when it shows none.
int Distance(const QComboBox* box)
{
    bool ok = false;
    const int value = box->currentText().toInt(&ok);
    return ok ? value : 0;
}

// For a value the list does not offer, such as 300, findText gives -1. The box then shows nothing,
// and Distance reads it as 0.
void Show(QComboBox* box, int value)
{
    box->setCurrentIndex(box->findText(QString::number(value)));
}

} // namespace

CGridOptionsDlg::CGridOptionsDlg(CGridOptions& grid, CViewOptions&, bool, QWidget* parent)
    : CPropertyPage(QStringLiteral("Grid Options"), parent)
    , m_grid(grid)
{
    setObjectName(QStringLiteral("GRIDOPTIONSDIALOG"));
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Grid Options"), this);
    outer->addWidget(box);
    auto* layout = new QGridLayout(box);
    m_draw = new QCheckBox(QStringLiteral("Draw Grid"), box);
    m_draw->setObjectName(QStringLiteral("205"));
    // Hidden, but still in use: it carries DrawGrid from OnInitDialog to OnApply unchanged.
    m_draw->hide();
    m_scroll = new QCheckBox(QStringLiteral("Scroll Grid"), box);
    m_scroll->setObjectName(QStringLiteral("213"));
    m_scroll->hide();

    auto* presets = new QVBoxLayout;
    presets->addWidget(new QLabel(QStringLiteral("Resolution settings: "), box));
    m_presets = new QButtonGroup(this);
    const char* captions[] = {"Mimic 25 mm/s 10 mm/mV", "Mimic 50 mm/s 20 mm/mV", "Mimic 50 mm/mV 10 mm/mV",
                              "Custom, with the following parameters:"};
    for (int k = 0; k < 4; ++k) {
        auto* radio = new QRadioButton(QString::fromUtf8(captions[k]), box);
        radio->setObjectName(QString::number(506 + k));
        m_presets->addButton(radio, k);
        presets->addWidget(radio);
    }
    layout->addLayout(presets, 0, 0);

    auto* colourBox = new QGroupBox(QStringLiteral("Color"), box);
    auto* colourLayout = new QVBoxLayout(colourBox);
    m_colour = new CColorEdit(colourBox);
    m_colour->setObjectName(QStringLiteral("204"));
    m_colourButton = new QPushButton(QStringLiteral("Change Grid Color"), colourBox);
    m_colourButton->setObjectName(QStringLiteral("201"));
    colourLayout->addWidget(m_colour, 0, Qt::AlignHCenter);
    colourLayout->addWidget(m_colourButton);
    layout->addWidget(colourBox, 0, 1);

    const QStringList thick = {"100", "200", "250", "500", "1000"};
    const QStringList thin = {"20", "40", "50", "100", "200"};
    // Takes the box pointers by reference, so each call sets the two members passed to it.
    const auto axis = [&](const char* title, QComboBox*& thickBox, int thickId, const QStringList& thickItems,
                          QComboBox*& thinBox, int thinId) {
        auto* group = new QGroupBox(QString::fromUtf8(title), box);
        auto* grid = new QGridLayout(group);
        thickBox = Distances(group, thickId, thickItems);
        thinBox = Distances(group, thinId, thin);
        grid->addWidget(new QLabel(QStringLiteral("Thick Marks"), group), 0, 0);
        grid->addWidget(thickBox, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Thin Marks"), group), 1, 0);
        grid->addWidget(thinBox, 1, 1);
        return group;
    };
    layout->addWidget(axis("X (time, milliseconds)", m_xThick, 211, thick, m_xThin, 212), 1, 0);
    layout->addWidget(axis("Y (voltage, microvolts)", m_yThick, 209, {"200", "250", "500", "1000"}, m_yThin, 210), 1, 1);
    m_emphasis = new QCheckBox(QStringLiteral("Emphasize alternate grid thick lines"), box);
    m_emphasis->setObjectName(QStringLiteral("529"));
    layout->addWidget(m_emphasis, 2, 0, 1, 2);
    outer->addStretch();

    connect(m_presets, &QButtonGroup::idClicked, this, [this]() { OnRadioStyle(); });
    // activated reports only the user's choice, so values set by Show or by OnCloseUp itself do
    // not start another check.
    for (QComboBox* list : {m_xThick, m_xThin, m_yThick, m_yThin})
        connect(list, QOverload<int>::of(&QComboBox::activated), this, [this, list]() { OnCloseUp(list); });
    connect(m_colourButton, &QPushButton::clicked, this, [this]() {
        if (const auto chosen = ChooseColour(m_colour->GetColor()))
            m_colour->SetSingleColor(*chosen);
    });
    OnInitDialog();
}

void CGridOptionsDlg::OnInitDialog()
{
    m_draw->setChecked(m_grid.DrawGrid);
    m_emphasis->setChecked(m_grid.bEmphasizedGrid);
    int preset = Custom;
    // The mode says only that a preset was used; which one is found by comparing all four
    // distances. Mode 1 with distances that match no preset shows as Custom.
    if (m_grid.ResolutionMode == 1)
        for (int k = 0; k < 3; ++k) {
            const PresetValues& p = Presets[static_cast<std::size_t>(k)];
            if (p.xThick == m_grid.GridXThick && p.xThin == m_grid.GridXThin && p.yThick == m_grid.GridYThick &&
                p.yThin == m_grid.GridYThin)
                preset = k;
        }
    m_presets->button(preset)->setChecked(true);
    Show(m_xThick, m_grid.GridXThick);
    Show(m_xThin, m_grid.GridXThin);
    Show(m_yThick, m_grid.GridYThick);
    Show(m_yThin, m_grid.GridYThin);
    for (QComboBox* list : {m_xThick, m_xThin, m_yThick, m_yThin})
        list->setEnabled(preset == Custom);
    m_colour->SetSingleColor(m_grid.rgbGridColor);
}

int CGridOptionsDlg::Preset() const
{
    // checkedId is -1 when no button is checked; it must not get through as an index into Presets.
    return m_presets->checkedId() < 0 ? Custom : m_presets->checkedId();
}

void CGridOptionsDlg::OnRadioStyle()
{
    const int preset = Preset();
    // Custom leaves the boxes as they are, so the user starts from the distances of the preset
    // chosen before.
    if (preset != Custom) {
        const PresetValues& p = Presets[static_cast<std::size_t>(preset)];
        Show(m_xThick, p.xThick);
        Show(m_xThin, p.xThin);
        Show(m_yThick, p.yThick);
        Show(m_yThin, p.yThin);
    }
    for (QComboBox* list : {m_xThick, m_xThin, m_yThick, m_yThin})
        list->setEnabled(preset == Custom);
}

void CGridOptionsDlg::OnCloseUp(QComboBox* closed)
{
    const bool x = closed == m_xThick || closed == m_xThin;
    QComboBox* thickList = x ? m_xThick : m_yThick;
    QComboBox* thinList = x ? m_xThin : m_yThin;
    const int thick = Distance(thickList), thin = Distance(thinList);
    // Testing thin first avoids a division by zero when the thin list shows nothing.
    if (thin > 0 && thick % thin == 0)
        return;
    // The value just picked stays and the other list gives way, taking its first entry that fits.
    // Thick 250 with thin 40 leaves 10; 20 and 40 do not divide 250, so thin becomes 50.
    if (closed == thickList) {
        for (int k = 0; k < thinList->count(); ++k) {
            const int candidate = thinList->itemText(k).toInt();
            if (candidate > 0 && thick % candidate == 0) {
                thinList->setCurrentIndex(k);
                break;
            }
        }
    } else {
        // Here thick gives way: for thin 40 with thick 250 on the X axis, 100 leaves 20 and 200
        // leaves 0, so thick becomes 200.
        for (int k = 0; k < thickList->count(); ++k)
            if (thin > 0 && thickList->itemText(k).toInt() % thin == 0) {
                thickList->setCurrentIndex(k);
                break;
            }
    }
    ShowMessage(QString::fromUtf8(MultipleMessage));
}

bool CGridOptionsDlg::OnApply()
{
    const int xThick = Distance(m_xThick), xThin = Distance(m_xThin);
    const int yThick = Distance(m_yThick), yThin = Distance(m_yThin);
    // A 0 comes from a box without a selection, as after loading a distance that its list does not
    // offer.
    if (xThick <= 0 || xThin <= 0 || yThick <= 0 || yThin <= 0) {
        ShowMessage(QString::fromUtf8(MultipleMessage));
        return false;
    }
    m_grid.DrawGrid = m_draw->isChecked();
    m_grid.GridXThick = xThick;
    m_grid.GridXThin = xThin;
    m_grid.GridYThick = yThick;
    m_grid.GridYThin = yThin;
    m_grid.rgbGridColor = m_colour->GetColor();
    m_grid.bEmphasizedGrid = m_emphasis->isChecked();
    // Cleared first because the voltage part is appended; with custom distances the caption stays
    // empty.
    m_grid.ResolutionLabel.clear();
    if (Preset() != Custom) {
        m_grid.ResolutionMode = 1;
        // Each preset matches one time part and one voltage part: 100/20 with 250/50 gives "50
        // mm/s 20 mm/mV".
        if (xThick == 100 && xThin == 20)
            m_grid.ResolutionLabel = "50 mm/s";
        if (xThick == 200 && xThin == 40)
            m_grid.ResolutionLabel = "25 mm/s";
        if (yThick == 500 && yThin == 100)
            m_grid.ResolutionLabel += " 10 mm/mV";
        if (yThick == 250 && yThin == 50)
            m_grid.ResolutionLabel += " 20 mm/mV";
    } else {
        m_grid.ResolutionMode = 0;
    }
    return true;
}

} // namespace ZEVO::Graphics
