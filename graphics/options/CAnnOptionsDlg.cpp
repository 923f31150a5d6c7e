/*
 * Builds a property page that edits, on working copies, how each annotation kind is shown. The
 * constructor lays out and connects the controls, then OnInitDialog takes the copies and fills the
 * list of kinds. Choosing a kind loads its entry into the controls, and a ticked box or a picked
 * colour goes back into the working entry at once. OnApply alone carries the working copies over
 * to m_kinds and m_selected.
 */
#include "graphics/options/CAnnOptionsDlg.h"

#include "controls/CColorEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ZEVO::Graphics {

namespace {

// The id becomes the object name in decimal, which is how ShowItem finds the control later. The
// text is used for buttons and labels only and ignored for other types. The Qt parent owns the
// widget.
template <class T>
T* Make(QWidget* parent, int id, const QString& text = QString())
{
    auto* widget = new T(parent);
    widget->setObjectName(QString::number(id));
    if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_same_v<T, QLabel>)
        widget->setText(text);
    return widget;
}

constexpr std::uint32_t White = 0xFFFFFF;

} // namespace

CAnnOptionsDlg::CAnnOptionsDlg(CAnnModeOptions& kinds, CAnnOptions& selected, QWidget* parent)
    : CPropertyPage(QStringLiteral("Annotation Options"), parent)
    , m_kinds(kinds)
    , m_selected(selected)
{
    setObjectName(QStringLiteral("ANNOPTIONSDIALOG"));
    auto* outer = new QVBoxLayout(this);

    auto* measurements = new QGroupBox(QStringLiteral("Measurements Options"), this);
    auto* measurementsLayout = new QVBoxLayout(measurements);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("Measurement Type"), measurements));
    m_kind = Make<QComboBox>(measurements, 241);
    m_kind->setMinimumWidth(200);
    typeRow->addWidget(m_kind, 1);
    measurementsLayout->addLayout(typeRow);

    auto* groups = new QHBoxLayout;
    auto* colours = new QGroupBox(QStringLiteral("Measurement Color"), measurements);
    auto* coloursLayout = new QGridLayout(colours);
    coloursLayout->addWidget(Make<QLabel>(colours, 251, QStringLiteral("Calipers")), 0, 0, Qt::AlignHCenter);
    coloursLayout->addWidget(Make<QLabel>(colours, 504, QStringLiteral("Region")), 0, 1, Qt::AlignHCenter);
    m_caliperColour = Make<CColorEdit>(colours, 243);
    m_regionColour = Make<CColorEdit>(colours, 245);
    coloursLayout->addWidget(m_caliperColour, 1, 0, Qt::AlignHCenter);
    coloursLayout->addWidget(m_regionColour, 1, 1, Qt::AlignHCenter);
    m_caliperButton = Make<QPushButton>(colours, 244, QStringLiteral("Change Color"));
    m_regionButton = Make<QPushButton>(colours, 246, QStringLiteral("Change Color"));
    coloursLayout->addWidget(m_caliperButton, 2, 0);
    coloursLayout->addWidget(m_regionButton, 2, 1);
    groups->addWidget(colours);

    auto* display = new QGroupBox(QStringLiteral("Measurement Display"), measurements);
    display->setObjectName(QStringLiteral("252"));
    auto* displayLayout = new QVBoxLayout(display);
    m_displayCaliper = Make<QCheckBox>(display, 247, QStringLiteral("Calipers"));
    m_displayRegion = Make<QCheckBox>(display, 248, QStringLiteral("Region"));
    m_displayLabel = Make<QCheckBox>(display, 249, QStringLiteral("Label"));
    for (QCheckBox* box : {m_displayCaliper, m_displayRegion, m_displayLabel})
        displayLayout->addWidget(box);
    displayLayout->addStretch();
    groups->addWidget(display);
    measurementsLayout->addLayout(groups);
    outer->addWidget(measurements);

    auto* selectedBox = new QGroupBox(QStringLiteral("Selected Measurement Option"), this);
    auto* selectedLayout = new QHBoxLayout(selectedBox);
    selectedLayout->addWidget(Make<QLabel>(selectedBox, 254, QStringLiteral("Color")));
    m_selectedColour = Make<CColorEdit>(selectedBox, 253);
    selectedLayout->addWidget(m_selectedColour);
    m_selectedButton = Make<QPushButton>(selectedBox, 250, QStringLiteral("Change Color"));
    selectedLayout->addWidget(m_selectedButton);
    selectedLayout->addStretch();
    outer->addWidget(selectedBox);
    outer->addStretch();

    connect(m_kind, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() { OnModify(); });
    // Uses clicked, which setChecked does not emit. With a signal that it does emit, OnModify
    // setting the first box would make OnModifyCheck store the other boxes, still showing the
    // previous kind, in the newly chosen entry.
    for (QCheckBox* box : {m_displayCaliper, m_displayRegion, m_displayLabel})
        connect(box, &QCheckBox::clicked, this, [this]() { OnModifyCheck(); });
    connect(m_caliperButton, &QPushButton::clicked, this, [this]() { OnBnClickedButtonCaliperColor(); });
    connect(m_regionButton, &QPushButton::clicked, this, [this]() { OnBnClickedButtonRegionColor(); });
    connect(m_selectedButton, &QPushButton::clicked, this, [this]() { OnBnClickedSelectedColor(); });
    // Comes last because it fills the controls created above.
    OnInitDialog();
}

void CAnnOptionsDlg::OnInitDialog()
{
    m_workingKinds = m_kinds;
    m_workingSelected = m_selected;
    {
        // Adding the first item to an empty combo box changes its current index, which would run
        // OnModify in the middle of the fill. The signals stay blocked for this scope, and
        // OnModify is called once afterwards.
        const QSignalBlocker blocker(m_kind);
        m_kind->clear();
        for (const auto& [kind, options] : m_workingKinds) {
            // Names is indexed only for kinds that IsValid accepts; another kind is still listed,
            // with an empty name.
            const char* name = AnnotationMode::IsValid(kind) ? AnnotationMode::Names[kind] : "";
            // The kind travels as item data, so the lookup in SelectedEntry depends neither on the
            // position in the list nor on the name.
            m_kind->addItem(QString::fromUtf8(name), static_cast<int>(kind));
        }
        m_kind->setCurrentIndex(m_kind->count() > 0 ? 0 : -1);
    }
    m_selectedColour->SetSingleColor(m_workingSelected.RegionColor);
    OnModify();
}

// Finds the working entry of the kind chosen in the list, or null when nothing is chosen or the
// map lacks that kind. The pointer leads into m_workingKinds, so it must not be kept across
// OnInitDialog, which assigns the map anew.
CAnnOptions* CAnnOptionsDlg::SelectedEntry()
{
    if (m_kind->currentIndex() < 0)
        return nullptr;
    const auto kind = static_cast<AnnotationMode::ANNOTATION_MODE>(m_kind->currentData().toInt());
    const auto entry = m_workingKinds.find(kind);
    return entry != m_workingKinds.end() ? &entry->second : nullptr;
}

void CAnnOptionsDlg::OnModify()
{
    const CAnnOptions* entry = SelectedEntry();
    if (!entry)
        return;
    m_caliperColour->SetColor(entry->CaliperColor, White, 0);
    m_regionColour->SetColor(entry->RegionColor, White, 0);
    m_displayCaliper->setChecked(entry->DisplayCaliper);
    m_displayRegion->setChecked(entry->DisplayRegion);
    m_displayLabel->setChecked(entry->DisplayLabel);
    // These are the region's colour field, its button, its heading and its check box. For a kind
    // without a region, such as TANGENT in the defaults, all four are hidden and only the caliper
    // and label controls remain.
    for (int id : {245, 246, 504, 248})
        ShowItem(entry->HasRegion, id);
}

void CAnnOptionsDlg::OnModifyCheck()
{
    CAnnOptions* entry = SelectedEntry();
    if (!entry)
        return;
    // All three boxes are stored whichever was clicked. A hidden region box still holds the value
    // OnModify loaded, so DisplayRegion keeps it.
    entry->DisplayCaliper = m_displayCaliper->isChecked();
    entry->DisplayRegion = m_displayRegion->isChecked();
    entry->DisplayLabel = m_displayLabel->isChecked();
}

void CAnnOptionsDlg::OnBnClickedButtonCaliperColor()
{
    // An empty result from the chooser leaves the field as it is. The entry is then written from
    // the field in either case.
    if (const auto chosen = ChooseColour(m_caliperColour->GetColor()))
        m_caliperColour->SetSingleColor(*chosen);
    if (CAnnOptions* entry = SelectedEntry())
        entry->CaliperColor = m_caliperColour->GetColor();
}

void CAnnOptionsDlg::OnBnClickedButtonRegionColor()
{
    if (const auto chosen = ChooseColour(m_regionColour->GetColor()))
        m_regionColour->SetSingleColor(*chosen);
    if (CAnnOptions* entry = SelectedEntry())
        entry->RegionColor = m_regionColour->GetColor();
}

void CAnnOptionsDlg::OnBnClickedSelectedColor()
{
    // The selected colour belongs to no kind, so it is stored without SelectedEntry, and only when
    // a colour was chosen.
    if (const auto chosen = ChooseColour(m_selectedColour->GetColor())) {
        m_selectedColour->SetSingleColor(*chosen);
        m_workingSelected.RegionColor = *chosen;
    }
}

void CAnnOptionsDlg::ShowItem(bool show, int id)
{
    // findChild searches nested children too, which matters because the controls sit inside group
    // boxes. An id without a control is ignored.
    if (QWidget* control = findChild<QWidget*>(QString::number(id)))
        control->setVisible(show);
}

bool CAnnOptionsDlg::OnApply()
{
    // The working copies stay intact, so editing can go on and be applied again.
    m_kinds = m_workingKinds;
    m_selected = m_workingSelected;
    return true;
}

} // namespace ZEVO::Graphics
