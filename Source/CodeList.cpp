/*
 * Builds the widgets of a page that shows a store's entries beside the codes of one entry, and
 * fills them. The list sorts its items by name, so a row says nothing about the position in the
 * store; each item therefore carries its store index, which is read back on selection. The code
 * view starts empty and without a header, gets its columns once, and is then refilled for each set
 * of codes.
 */
#include "Source/CodeList.h"

#include "graphics/dialogs/DialogUnits.h"
#include "hl7model/CCodedConcept.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Suite::CodeList {

// The font is set first because the dialog units are computed from it. Adding the list to a layout
// hands it over to the left group, and both groups go to the page in the same way, so the page
// owns everything, including the returned grid.
QGridLayout* LayOutPage(QWidget* page, const char* listCaption, const char* entryCaption, QListWidget* list)
{
    page->setFont(ZEVO::Graphics::TemplateFont(10));
    const ZEVO::Graphics::DialogUnits units(page->font());
    auto* available = new QGroupBox(listCaption);
    auto* availableLayout = new QVBoxLayout(available);
    availableLayout->addWidget(list);
    available->setFixedWidth(units.X(130));
    auto* selected = new QGroupBox(entryCaption);
    auto* fields = new QGridLayout(selected);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(available);
    // The stretch factor gives extra width to the right group; the left one has a fixed width.
    layout->addWidget(selected, 1);
    page->setMinimumSize(units.Size(418, 226));
    return fields;
}

QLineEdit* NewField(const char* objectName)
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setReadOnly(true);
    return field;
}

QPlainTextEdit* NewDescriptionField()
{
    auto* field = new QPlainTextEdit;
    field->setObjectName("ctl1035");
    field->setReadOnly(true);
    // The height is measured with the field's font before it has a parent, not with the font of
    // the page it is placed on later.
    field->setMaximumHeight(ZEVO::Graphics::DialogUnits(field->font()).Y(40));
    return field;
}

QListWidget* NewEntryList()
{
    auto* list = new QListWidget;
    list->setObjectName("ctl1034");
    list->setSortingEnabled(true);
    return list;
}

// The index is stored before the item is added, as the list may place it at any row. The list then
// owns the item.
void AddEntry(QListWidget* list, const QString& name, int index)
{
    auto* item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, index);
    list->addItem(item);
}

int SelectedIndex(const QListWidget* list)
{
    // The current item is null when the list is empty or nothing has been chosen yet, which gives
    // -1.
    const QListWidgetItem* item = list->currentItem();
    return item != nullptr ? item->data(Qt::UserRole).toInt() : -1;
}

QTreeWidget* NewCodeView()
{
    auto* view = new QTreeWidget;
    view->setObjectName("ctl1023");
    view->setRootIsDecorated(false);
    view->setColumnCount(0);
    view->setHeaderHidden(true);
    return view;
}

void ShowColumns(QTreeWidget* view)
{
    view->setHeaderHidden(false);
    view->setHeaderLabels({"Code", "DisplayName", "Description"});
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->header()->setSectionsMovable(true);
    view->header()->setDefaultAlignment(Qt::AlignLeft);
    // Starting widths for a view still without rows; ShowCodes replaces them with fitted ones.
    const int widths[] = {100, 100, 78};
    for (int column = 0; column < 3; ++column)
        view->setColumnWidth(column, widths[column]);
}

void ShowCodes(QTreeWidget* view, const std::vector<ZEVO::VocabularyManagement::CCodedConcept>& codes)
{
    // Painting is held back while rows are replaced and columns resized, so it must be switched on
    // again at the end. Clearing removes the rows but keeps the header labels.
    view->setUpdatesEnabled(false);
    view->clear();
    for (const auto& code : codes)
        view->addTopLevelItem(new QTreeWidgetItem(
            {QString::fromStdString(code.code), QString::fromStdString(code.displayName),
             QString::fromStdString(code.description)}));
    // The wider of contents and header, but never narrower than 10 pixels.
    for (int column = 0; column < view->columnCount(); ++column) {
        view->resizeColumnToContents(column);
        // A column fitted to 6 pixels becomes 10, while one of 140 stays as it is.
        view->setColumnWidth(column, std::max(10, view->columnWidth(column)));
    }
    view->setUpdatesEnabled(true);
}

} // namespace Suite::CodeList
