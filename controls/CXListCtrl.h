#pragma once

#include "controls/ColorRef.h"

#include <QStringList>
#include <QTableWidget>

#include <optional>

class QComboBox;

// A report list (rows of text cells under a header) whose cells can be turned into drop-down
// lists. A drop-down cell shows the entry last picked, and reading the cell's text answers
// that entry. Picking an entry emits ComboSelection with the cell's row and column.
class CXListCtrl : public QTableWidget
{
    Q_OBJECT

public:
    explicit CXListCtrl(QWidget* parent = nullptr);
    ~CXListCtrl() override;

    // Answers the column's index, or -1 for a negative index. A width below 0 fits the heading.
    int InsertColumn(int column, const QString& heading,
                     Qt::Alignment format = Qt::AlignLeft | Qt::AlignVCenter, int width = -1);
    int GetColumnCount() const { return columnCount(); }
    int GetItemCount() const { return rowCount(); }

    bool DeleteAllItems();
    // Inserts a row before row (at the end when row is past it) with text in column 0;
    // answers the new row's index, or -1 for a negative row or a list without columns.
    int InsertItem(int row, const QString& text);
    bool DeleteItem(int row);
    bool SetItemText(int row, int column, const QString& text);
    // The shown text; empty for a cell that does not exist.
    QString GetItemText(int row, int column) const;

    // Turns the cell into a drop-down list of entries (sorted when sort is set) whose shown
    // text is entry initialSelection (none when it is out of range). listHeight is the most
    // entries the open list shows at once. A disabled drop-down shows its text but cannot be
    // opened. Answers false for a cell that does not exist.
    bool SetComboBox(int row, int column, bool enabled, const QStringList& entries,
                     int listHeight, int initialSelection, bool sort);
    // The cell's drop-down, or null when the cell is plain text.
    QComboBox* GetComboBox(int row, int column) const;

    // The selected row, or -1 when none is selected.
    int GetCurSel() const;
    bool SetCurSel(int row);

    void SetHeaderTextColor(ZEVO::Controls::ColorRef color);

signals:
    // The user picked an entry in the drop-down of this cell.
    void ComboSelection(int row, int column);

private:
    bool HasCell(int row, int column) const;
    void OnComboActivated(QComboBox* combo, int index);

    std::optional<ZEVO::Controls::ColorRef> m_headerTextColor;
};
