/*
 * Runs a table of text rows in which a cell can also carry a drop-down. The cell's item is what
 * GetItemText reads, so setting up a drop-down, setting a text and picking an entry all write the
 * item and keep it in step with what the drop-down shows. Negative indices are refused with a
 * failure answer, while an insert position past the end is moved to the end.
 */
#include "controls/CXListCtrl.h"

#include <QComboBox>
#include <QHeaderView>

#include <algorithm>

using ZEVO::Controls::ColorRef;
using ZEVO::Controls::ToQColor;

CXListCtrl::CXListCtrl(QWidget* parent)
    : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
}

CXListCtrl::~CXListCtrl() = default;

bool CXListCtrl::HasCell(int row, int column) const
{
    return row >= 0 && row < rowCount() && column >= 0 && column < columnCount();
}

int CXListCtrl::InsertColumn(int column, const QString& heading, Qt::Alignment format, int width)
{
    if (column < 0)
        return -1;
    // An index past the end appends: with 3 columns, 7 becomes 3, and that is the index answered.
    column = std::min(column, columnCount());
    insertColumn(column);
    auto* header = new QTableWidgetItem(heading);
    header->setTextAlignment(format);
    // A colour set earlier applies to headings made later too; SetHeaderTextColor itself recolours
    // only the headings that exist when it is called.
    if (m_headerTextColor)
        header->setForeground(ToQColor(*m_headerTextColor));
    setHorizontalHeaderItem(column, header);
    if (width >= 0)
        setColumnWidth(column, width);
    else
        resizeColumnToContents(column);
    return column;
}

bool CXListCtrl::DeleteAllItems()
{
    setRowCount(0);
    return true;
}

int CXListCtrl::InsertItem(int row, const QString& text)
{
    if (row < 0 || columnCount() == 0)
        return -1;
    row = std::min(row, rowCount());
    insertRow(row);
    for (int column = 0; column < columnCount(); ++column)
        setItem(row, column, new QTableWidgetItem(column == 0 ? text : QString()));
    return row;
}

bool CXListCtrl::DeleteItem(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    removeRow(row);
    return true;
}

bool CXListCtrl::SetItemText(int row, int column, const QString& text)
{
    if (!HasCell(row, column))
        return false;
    QTableWidgetItem* cell = item(row, column);
    // A column inserted after the row brings no items with it, so a valid cell may still have
    // none.
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    cell->setText(text);
    if (QComboBox* combo = GetComboBox(row, column)) {
        // The drop-down shows what the cell holds; a text it does not list leaves no entry
        // picked.
        const QSignalBlocker blocker(combo);
        // Changing the index would emit currentIndexChanged, which the blocker holds back;
        // findText answers -1 for an unlisted text.
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
    }
    return true;
}

QString CXListCtrl::GetItemText(int row, int column) const
{
    if (!HasCell(row, column))
        return {};
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

bool CXListCtrl::SetComboBox(int row, int column, bool enabled, const QStringList& entries,
                             int listHeight, int initialSelection, bool sort)
{
    if (!HasCell(row, column))
        return false;
    QStringList shown = entries;
    QString initial;
    // Taken before sorting, because initialSelection counts in the caller's order: for entries
    // "b", "a" and selection 0, the sorted list is "a", "b" and the entry picked is index 1.
    if (initialSelection >= 0 && initialSelection < entries.size())
        initial = entries[initialSelection];
    if (sort)
        shown.sort(Qt::CaseInsensitive);

    auto* combo = new QComboBox;
    combo->addItems(shown);
    combo->setMaxVisibleItems(std::max(listHeight, 1));
    combo->setEnabled(enabled);
    combo->setFrame(false);
    // addItems makes the first entry current, so showing none needs an explicit -1. Among equal
    // entries the first is picked.
    combo->setCurrentIndex(initial.isNull() ? -1 : static_cast<int>(shown.indexOf(initial)));
    // activated comes only from the user's picks, so index changes made by code never lead to
    // ComboSelection.
    connect(combo, &QComboBox::activated, this,
            [this, combo](int index) { OnComboActivated(combo, index); });
    // The table owns the drop-down from here on and discards a widget the cell held before.
    setCellWidget(row, column, combo);
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    cell->setText(initial);
    return true;
}

QComboBox* CXListCtrl::GetComboBox(int row, int column) const
{
    if (!HasCell(row, column))
        return nullptr;
    // The cast also gives null when the cell holds no widget or one of another kind.
    return qobject_cast<QComboBox*>(cellWidget(row, column));
}

void CXListCtrl::OnComboActivated(QComboBox* combo, int index)
{
    // Rows may have moved since the drop-down was made: find its cell now.
    for (int row = 0; row < rowCount(); ++row) {
        for (int column = 0; column < columnCount(); ++column) {
            if (cellWidget(row, column) != combo)
                continue;
            if (QTableWidgetItem* cell = item(row, column))
                cell->setText(combo->itemText(index));
            // Emitted after the item is written, so a handler that reads the cell gets the new
            // entry. The search ends here, as a handler may have changed the rows.
            emit ComboSelection(row, column);
            return;
        }
    }
}

int CXListCtrl::GetCurSel() const
{
    // selectedRows lists rows selected across all columns; the selection mode set in the
    // constructor allows one at most.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool CXListCtrl::SetCurSel(int row)
{
    // An index out of range, such as -1, serves to clear the selection, though the answer is then
    // false.
    if (row < 0 || row >= rowCount()) {
        clearSelection();
        return false;
    }
    selectRow(row);
    return true;
}

void CXListCtrl::SetHeaderTextColor(ColorRef color)
{
    m_headerTextColor = color;
    for (int column = 0; column < columnCount(); ++column) {
        if (QTableWidgetItem* header = horizontalHeaderItem(column))
            header->setForeground(ToQColor(color));
    }
}
