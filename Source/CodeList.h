#pragma once

#include <QString>

#include <vector>

class QGridLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTreeWidget;
class QWidget;

namespace ZEVO::VocabularyManagement {
class CCodedConcept;
}

// What the code-system and vocabulary pages share: the list of a store's entries and the list
// view of one entry's codes.
namespace Suite::CodeList {

// Lays the page out as the store's list in a group on the left and the selected entry's group on
// the right; answers the right group's grid for the fields. The page gets the dialog font and size.
QGridLayout* LayOutPage(QWidget* page, const char* listCaption, const char* entryCaption, QListWidget* list);

// The read-only fields of the selected entry.
QLineEdit* NewField(const char* objectName);
QPlainTextEdit* NewDescriptionField();

// A sorted list box whose items carry their index in the store.
QListWidget* NewEntryList();
void AddEntry(QListWidget* list, const QString& name, int index);
// The store index of the selected entry; -1 without one.
int SelectedIndex(const QListWidget* list);

// The list view of codes, without columns until ShowColumns.
QTreeWidget* NewCodeView();
// Columns "Code", "DisplayName" and "Description", full-row selection, movable headers.
void ShowColumns(QTreeWidget* view);
// One row per code (code, display name, description), then every column fitted to its contents
// and header, at least 10 pixels wide.
void ShowCodes(QTreeWidget* view, const std::vector<ZEVO::VocabularyManagement::CCodedConcept>& codes);

// Lists every entry's Name with its index, then gives the code view its columns.
template <class Entry>
void ListEntries(QListWidget* list, QTreeWidget* codes, const std::vector<Entry>& entries)
{
    for (std::size_t index = 0; index < entries.size(); ++index)
        AddEntry(list, QString::fromStdString(entries[index].Name), static_cast<int>(index));
    ShowColumns(codes);
}

// The entry chosen in the list; null without one.
template <class Entry>
const Entry* SelectedEntry(const QListWidget* list, const std::vector<Entry>& entries)
{
    const int index = SelectedIndex(list);
    return index >= 0 && index < static_cast<int>(entries.size()) ? &entries[static_cast<std::size_t>(index)]
                                                                   : nullptr;
}

} // namespace Suite::CodeList
