/*
 * Edits one protocol as a table of rows. OnInitDialog turns the catalogue into label lists and the
 * protocol's entries into rows; from then on the cell texts are the working state, and the row
 * handlers change the table alone. OnApply goes the other way: RowMeasurement and RowLead look the
 * cell labels up in the catalogue to get the identities back, and the entries are built again from
 * them. The leads a row offers depend on its measurement, so the lead cell is refilled when
 * another measurement is picked.
 */
#include "graphics/dialogs/CProtocolPage.h"

#include "controls/CXListCtrl.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace ZEVO::Graphics {

namespace {

constexpr int ListHeight = 30;
constexpr int MeasureColumn = 0, NumberColumn = 1, LeadColumn = 2;

// The id only becomes the object name, so 514 gives "514"; the parent owns the button.
QPushButton* SmallButton(QWidget* parent, int id, const QString& text, int height)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    button->setFixedSize(24, height);
    return button;
}

// An unknown text answers 0, the first position. An empty list answers 0 too, so callers read it
// with QStringList::value, which gives an empty string when out of range.
int PositionOf(const QStringList& list, const QString& text)
{
    const int position = static_cast<int>(list.indexOf(text));
    return position < 0 ? 0 : position;
}

// A cell of text, centred like its column.
void SetPlainText(CXListCtrl* list, int row, int column, const QString& text)
{
    list->SetItemText(row, column, text);
    if (QTableWidgetItem* cell = list->item(row, column))
        cell->setTextAlignment(Qt::AlignCenter);
}

} // namespace

CProtocolPage::CProtocolPage(ZEVO::CProtocol& protocol, const QString& title, QWidget* parent)
    : CPropertyPage(title, parent)
    , m_protocol(protocol)
{
    setObjectName(QStringLiteral("PROTOCOLDIALOG"));
    auto* layout = new QHBoxLayout(this);
    m_list = new CXListCtrl(this);
    m_list->setObjectName(QStringLiteral("512"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setMinimumSize(320, 300);
    layout->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addSpacing(20);
    m_add = SmallButton(this, 514, QStringLiteral("+"), 24);
    m_remove = SmallButton(this, 515, QStringLiteral("-"), 24);
    m_all = SmallButton(this, 516, QStringLiteral("A"), 40);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addSpacing(16);
    buttons->addWidget(m_all);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, [this]() { OnAddRow(); });
    connect(m_remove, &QPushButton::clicked, this, [this]() { OnRemoveRow(); });
    connect(m_all, &QPushButton::clicked, this, [this]() { OnAllLeads(); });
    connect(m_list, &CXListCtrl::ComboSelection, this, [this](int row, int column) { OnCellPicked(row, column); });
    OnInitDialog();
}

void CProtocolPage::OnInitDialog()
{
    m_measureNames.clear();
    m_leadNames.clear();
    for (const auto& [measurement, leads] : m_protocol.GetAvailable()) {
        const QString name = QString::fromStdString(measurement.m_label);
        m_measureNames.append(name);
        // Catalogue entries may share a label. The leads of the first are kept, and RowMeasurement
        // likewise answers the first entry with that label.
        if (m_leadNames.count(name))
            continue;
        QStringList labels;
        for (const auto& entry : leads)
            labels.append(QString::fromStdString(entry.first.m_label));
        m_leadNames.emplace(name, labels);
    }
    m_numberTexts.clear();
    for (int n = 1; n <= m_protocol.MaxNumber; ++n)
        m_numberTexts.append(QString::number(n));
    // With a MaxNumber of 1 there is nothing to choose, so the cell shows a plain "1" instead of a
    // drop-down list.
    m_numbersAsLists = m_protocol.MaxNumber > 1;

    // The old contents and columns go first, so that a second call builds the table afresh rather
    // than adding three more columns.
    m_list->clear();
    m_list->setColumnCount(0);
    m_list->SetHeaderTextColor(0xFF0000);
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    m_list->InsertColumn(MeasureColumn, QStringLiteral("Measure"), centred, 100);
    m_list->InsertColumn(NumberColumn, QStringLiteral("Number"), centred, 100);
    m_list->InsertColumn(LeadColumn, QStringLiteral("Expected Lead"), centred, 100);
    m_list->DeleteAllItems();
    // The nested entries are flattened to one row for each pair of measurement and lead: a
    // measurement with two leads fills two rows.
    for (const auto& [measurement, leads] : m_protocol.Entries)
        for (const auto& [lead, number] : leads) {
            const int row = m_list->InsertItem(m_list->GetItemCount(), QString());
            FillRow(row, QString::fromStdString(measurement.m_label), number, QString::fromStdString(lead.m_label));
        }
}

void CProtocolPage::FillRow(int row, const QString& measure, int number, const QString& lead)
{
    m_list->SetComboBox(row, MeasureColumn, true, m_measureNames, ListHeight, PositionOf(m_measureNames, measure), false);
    // The number texts start at 1, so a number sits one position lower: 3 selects index 2, whose
    // text is "3".
    if (m_numbersAsLists)
        m_list->SetComboBox(row, NumberColumn, true, m_numberTexts, ListHeight, number - 1, false);
    else
        SetPlainText(m_list, row, NumberColumn, m_numberTexts.value(number - 1));
    FillLeadCell(row, measure, lead);
}

void CProtocolPage::FillLeadCell(int row, const QString& measure, const QString& lead)
{
    const auto found = m_leadNames.find(measure);
    const QStringList leads = found != m_leadNames.end() ? found->second : QStringList();
    const int position = PositionOf(leads, lead);
    // One lead or none needs no list. The position is 0 then, so value gives the single label, or
    // an empty text when the measurement has no known leads.
    if (leads.size() > 1)
        m_list->SetComboBox(row, LeadColumn, true, leads, ListHeight, position, false);
    else
        SetPlainText(m_list, row, LeadColumn, leads.value(position));
}

void CProtocolPage::OnAddRow()
{
    // A catalogue without measurements, numbers or leads gives no row that could be completed.
    if (m_measureNames.isEmpty() || m_numberTexts.isEmpty())
        return;
    const auto leads = m_leadNames.find(m_measureNames.front());
    if (leads == m_leadNames.end() || leads->second.isEmpty())
        return;
    const int row = m_list->InsertItem(m_list->GetItemCount(), QString());
    FillRow(row, m_measureNames.front(), 1, leads->second.front());
}

void CProtocolPage::OnRemoveRow()
{
    const int row = m_list->GetCurSel();
    if (row >= 0)
        m_list->DeleteItem(row);
}

void CProtocolPage::OnAllLeads()
{
    const int row = m_list->GetCurSel();
    if (row < 0)
        return;
    // Everything needed from the row is read before it is deleted, and the catalogue is asked
    // before that too, so an exception leaves the table untouched.
    const ZEVO::CAnnotationID measurement = RowMeasurement(row);
    const QString measure = m_list->GetItemText(row, MeasureColumn);
    const int number = m_list->GetItemText(row, NumberColumn).toInt();
    ZEVO::CProtocol::LeadCounts leads;
    try {
        leads = m_protocol.GetAvailableLeads(measurement);
    } catch (const std::runtime_error&) {
        return; // a measurement the catalogue does not know: the row stays as it is
    }
    // The selected row is replaced by new rows at the end of the table: with three allowed leads,
    // three rows that share its measurement and number.
    m_list->DeleteItem(row);
    for (const auto& entry : leads) {
        const int added = m_list->InsertItem(m_list->GetItemCount(), QString());
        FillRow(added, measure, number, QString::fromStdString(entry.first.m_label));
    }
}

void CProtocolPage::OnCellPicked(int row, int column)
{
    if (column != MeasureColumn)
        return;
    // The old lead may not exist for the new measurement. The empty text matches no labelled lead,
    // so PositionOf falls back to the first one.
    FillLeadCell(row, m_list->GetItemText(row, MeasureColumn), QString());
}

// The cell holds just a label, while the protocol needs the full identity, so the catalogue's own
// key is returned.
ZEVO::CAnnotationID CProtocolPage::RowMeasurement(int row) const
{
    const std::string text = m_list->GetItemText(row, MeasureColumn).toStdString();
    for (const auto& entry : m_protocol.Available)
        if (entry.first.m_label == text)
            return entry.first;
    // No such measurement: a custom identity without a label, which the catalogue refuses.
    ZEVO::CAnnotationID none(ZEVO::AnnotationMode::UNKNOWN, "?");
    none.m_label.clear();
    return none;
}

ZEVO::CLeadID CProtocolPage::RowLead(int row, const ZEVO::CAnnotationID& measurement) const
{
    const std::string text = m_list->GetItemText(row, LeadColumn).toStdString();
    const auto leads = m_protocol.Available.find(measurement);
    if (leads != m_protocol.Available.end())
        for (const auto& entry : leads->second)
            if (entry.first.m_label == text)
                return entry.first;
    // A default identity stands for a lead that was not found; OnApply hands it to Add, which
    // decides whether to refuse it.
    return ZEVO::CLeadID();
}

bool CProtocolPage::OnApply()
{
    m_protocol.Entries.clear();
    m_protocol.GlobalFlag = false;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        const ZEVO::CAnnotationID measurement = RowMeasurement(row);
        const ZEVO::CLeadID lead = RowLead(row, measurement);
        // A text that is not a number becomes 0 here, and judging it is likewise left to Add.
        const int number = m_list->GetItemText(row, NumberColumn).toInt();
        try {
            m_protocol.Add(measurement, lead, number, false);
        } catch (const std::runtime_error& error) {
            ShowMessage(windowTitle() + QStringLiteral(" protocol is invalid\r\n") + QString::fromUtf8(error.what()) +
                        QStringLiteral("\r\nPlease modify it."));
            return false;
        }
    }
    return true;
}

} // namespace ZEVO::Graphics
