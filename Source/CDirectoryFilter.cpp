/*
 * Shows three pairs of a kind box and a label list, and turns what the user picks into a selection
 * in the shared CDataFilter. The constructor fills the pairs from the applied filter, and choosing
 * a kind refills its list and opens the next level. On OK the selection is rebuilt from the first
 * level to the third, since each one narrows the result of those before it, and it is applied only
 * if documents remain. Cancelling changes nothing in the filter.
 */
#include "Source/CDirectoryFilter.h"

#include "controls/PlainText.h"
#include "Source/CDataFilter.h"
#include "graphics/dialogs/DialogUnits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The position in the box is passed to CDataFilter as the kind, so index 2, "Subject", has to
// equal CDataFilter::Subject. Reordering this list alone would filter by the wrong value.
const char* const Kinds[] = {"Trial", "Site", "Subject", "Visit"};

} // namespace

CDirectoryFilter::CDirectoryFilter(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("DIRECTORY_FILTER");
    setWindowTitle("Filter");
    setFont(ZEVO::Graphics::TemplateFont(8));
    const ZEVO::Graphics::DialogUnits units(font());

    auto* layout = new QGridLayout(this);
    const char* const captions[] = {"Filter by", "then by", "then by"};
    for (int level = 0; level < 3; ++level) {
        auto* group = new QGroupBox(captions[level]);
        auto* column = new QVBoxLayout(group);
        CLevel& controls = m_levels[level];
        controls.kind = new QComboBox;
        // Kind boxes and lists alternate: ctl1042 and ctl1043 for the first level, ctl1044 and
        // ctl1045 for the second, ctl1046 and ctl1047 for the third.
        controls.kind->setObjectName(QString("ctl%1").arg(1042 + 2 * level));
        for (const char* kind : Kinds)
            controls.kind->addItem(kind);
        // A combo box selects its first item when filled; -1 undoes that, and accept reads an
        // index below 0 as a level not chosen.
        controls.kind->setCurrentIndex(-1);
        controls.labels = new QListWidget;
        controls.labels->setObjectName(QString("ctl%1").arg(1043 + 2 * level));
        controls.labels->setSelectionMode(QAbstractItemView::MultiSelection);
        controls.labels->setSortingEnabled(true);
        controls.labels->setMinimumSize(units.Size(90, 100));
        column->addWidget(controls.kind);
        column->addWidget(controls.labels, 1);
        layout->addWidget(group, 0, level);
        // The activated signal comes from the user's choice, not from setCurrentIndex, so
        // ShowAppliedLevel has to call FillLevel itself.
        connect(controls.kind, &QComboBox::activated, this, [this, level] { FillLevel(level); });
    }

    auto* resetGroup = new QGroupBox("Reset All");
    auto* resetLayout = new QVBoxLayout(resetGroup);
    m_reset = new QCheckBox("Reset all filters and show all availabe data");
    m_reset->setObjectName("ctl1048");
    resetLayout->addWidget(m_reset);
    connect(m_reset, &QCheckBox::toggled, this, [this](bool checked) { OnReset(checked); });
    layout->addWidget(resetGroup, 1, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ctl1");
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("ctl2");
    // Return presses Cancel unless another button has the focus and takes it, so a filter is not
    // applied by a stray key.
    buttons->button(QDialogButtonBox::Cancel)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 1, 2, Qt::AlignBottom | Qt::AlignRight);
    resize(units.Size(321, 188));

    // The levels after the first open once the level before them has a kind.
    for (int level = 1; level < 3; ++level) {
        m_levels[level].kind->setEnabled(false);
        m_levels[level].labels->setEnabled(false);
    }
    // The null bus is ignored as long as the filter was built earlier with the real one.
    CDataFilter* filter = CDataFilter::Instance(nullptr);
    int kind = CDataFilter::NoLevel;
    std::vector<std::string> labels;
    filter->GetFirstLevel(kind, labels);
    // Goes from the first level to the third because filling a level enables the one after it.
    ShowAppliedLevel(0, kind, labels);
    filter->GetSecondLevel(kind, labels);
    ShowAppliedLevel(1, kind, labels);
    filter->GetThirdLevel(kind, labels);
    ShowAppliedLevel(2, kind, labels);
}

CDirectoryFilter::~CDirectoryFilter() = default;

void CDirectoryFilter::FillLevel(int level)
{
    CLevel& controls = m_levels[level];
    std::vector<std::string> labels;
    // With no kind chosen the index is -1, for which GetLabels returns nothing, so the list ends
    // up empty.
    CDataFilter::Instance(nullptr)->GetLabels(controls.kind->currentIndex(), labels);
    controls.labels->clear();
    for (const std::string& label : labels)
        controls.labels->addItem(QString::fromStdString(label));
    if (level + 1 < 3) {
        m_levels[level + 1].kind->setEnabled(true);
        m_levels[level + 1].labels->setEnabled(true);
    }
}

void CDirectoryFilter::ShowAppliedLevel(int level, int kind, const std::vector<std::string>& labels)
{
    // Turns away NoLevel as well as a kind outside the list, which a loaded state record could
    // carry.
    if (kind < 0 || kind >= m_levels[level].kind->count())
        return;
    m_levels[level].kind->setCurrentIndex(kind);
    FillLevel(level);
    QListWidget* list = m_levels[level].labels;
    for (const std::string& label : labels) {
        // A label of the applied filter that no longer has an entry in the list is passed over, so
        // the dialog can show fewer labels than the filter holds.
        const QList<QListWidgetItem*> equal =
            list->findItems(QString::fromStdString(label), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!equal.isEmpty())
            equal.front()->setSelected(true);
    }
}

void CDirectoryFilter::OnReset(bool checked)
{
    for (CLevel& controls : m_levels) {
        // Locks the levels while the box is ticked, since accept then ignores them. What was
        // picked stays in the controls.
        controls.kind->setEnabled(!checked);
        controls.labels->setEnabled(!checked);
    }
}

std::vector<std::string> CDirectoryFilter::SelectedLabels(int level) const
{
    std::vector<std::string> labels;
    const QListWidget* list = m_levels[level].labels;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected())
            labels.push_back(list->item(row)->text().toStdString());
    return labels;
}

void CDirectoryFilter::accept()
{
    CDataFilter* filter = CDataFilter::Instance(nullptr);
    if (m_reset->isChecked()) {
        // A cleared selection has no first level, so applying it announces "FilterOff".
        filter->ClearSelection();
        filter->ApplyFilter();
        QDialog::accept();
        return;
    }
    // Without a first kind the dialog closes and the filter in force stays as it was; ending it
    // takes the reset box.
    if (m_levels[0].kind->currentIndex() < 0) {
        QDialog::accept();
        return;
    }
    std::vector<std::string> labels = SelectedLabels(0);
    filter->ClearSelection();
    // A later level with no label picked is skipped and does not narrow. If the first level has
    // none, the result stays empty whatever the later levels hold, and the message below appears.
    if (!labels.empty())
        filter->SetFirstLevel(m_levels[0].kind->currentIndex(), labels);
    if (m_levels[1].kind->currentIndex() >= 0) {
        labels = SelectedLabels(1);
        if (!labels.empty())
            filter->SetSecondLevel(m_levels[1].kind->currentIndex(), labels);
    }
    if (m_levels[2].kind->currentIndex() >= 0) {
        labels = SelectedLabels(2);
        if (!labels.empty())
            filter->SetThirdLevel(m_levels[2].kind->currentIndex(), labels);
    }
    // The dialog stays open so that the user can choose again. ApplyFilter has not run, so the
    // applied filter is unchanged even though the current selection was replaced.
    if (filter->GetResult().empty()) {
        const QString text = "No results found based on your filter criterion.";
        if (MessageHook)
            MessageHook(text);
        else
            ZEVO::Controls::ShowMessageBox(this, QMessageBox::Warning, QApplication::applicationName(), text);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    filter->ApplyFilter();
    QApplication::restoreOverrideCursor();
    QDialog::accept();
}
