#include "pages/Fenwary/CFDATreeListCtrl.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "controls/GuiThread.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CMedianECG.h"
#include "lib-mostrel/CAnnotationItem.h"
#include "controls/PlainText.h"
#include "core/LogLevel.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/CRootItem.h"
#include "lib-mostrel/CSiteItem.h"
#include "lib-mostrel/CSubjectItem.h"
#include "lib-mostrel/CTrialCodeItem.h"
#include "lib-mostrel/CVisitItem.h"
#include "pages/Fenwary/StudyTreeRows.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>
#include <functional>
#include <utility>

namespace ZEVO::Fenwary {

namespace {

constexpr int DescriptorRole = Qt::UserRole;
// True once the rows below a row have been made.
constexpr int FilledRole = Qt::UserRole + 1;
// On an annotation-set row whose annotations are not all shown yet: the position of the next
// top-level annotation to show.
constexpr int NextAnnotationRole = Qt::UserRole + 2;
// Annotation rows made at a time at the least: a day-long recording holds a hundred thousand
// beats, shown as they scroll into view.
constexpr int AnnotationBatchMinimum = 8;

bool IsGroupingKind(int kind)
{
    return kind == Root || kind == Trial || kind == Site || kind == Subject || kind == Visit;
}

QIcon MakeIcon(int kind)
{
    QStyle* style = QApplication::style();
    switch (kind) {
    case Root:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case Trial:
        return style->standardIcon(QStyle::SP_DirIcon);
    case Site:
        return style->standardIcon(QStyle::SP_DirHomeIcon);
    case Subject:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case Visit:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case TimeSession:
        return style->standardIcon(QStyle::SP_FileIcon);
    case DerivedSeries:
        return style->standardIcon(QStyle::SP_FileLinkIcon);
    case AnnotationSetRow:
        return style->standardIcon(QStyle::SP_FileDialogListView);
    case AnnotationRow:
        return style->standardIcon(QStyle::SP_ArrowRight);
    default:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    }
}

// The style makes an icon from its image files at each call: one per kind is made once.
const QIcon& IconOf(int kind)
{
    static const std::vector<QIcon> icons = [] {
        std::vector<QIcon> made;
        for (int k = 0; k <= AnnotationRow + 1; ++k)
            made.push_back(MakeIcon(k));
        return made;
    }();
    return icons[static_cast<std::size_t>(kind >= 0 && kind < static_cast<int>(icons.size()) ? kind : 0)];
}

std::string TextOf(const QTreeWidgetItem* row)
{
    return row->text(0).toStdString();
}

// Position of annotation among the annotations of its set, in the order the tree shows them.
std::size_t AnnotationIndex(const ZEVO::CECGAnnotationSet& set, const ZEVO::CECGAnnotation* annotation)
{
    std::size_t index = 0;
    for (auto it = set.begin(); it != set.end(); ++it, ++index)
        if (it->get() == annotation)
            return index;
    return 0;
}

template <class Item>
void FillRecordingFields(Item& out, const ItemStruct& item)
{
    out.m_pDocument = item.GetDocument();
    out.m_pSeries = item.GetSeries();
    out.m_iSeriesIndex = static_cast<std::size_t>(item.GetSeriesIndex());
}

} // namespace

CFDATreeListCtrl::CFDATreeListCtrl()
    : QTreeWidget(nullptr)
    , CModule("TREECTRL")
{
    setObjectName("TREECTRL");
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // Annotations nest up to ten levels deep: a narrower step keeps their texts in the pane.
    setIndentation(14);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* row) { OnItemExpanded(row); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { SendSelection(); });
    Clear();
    hide();
}

CFDATreeListCtrl::~CFDATreeListCtrl()
{
    m_bEcho = true;
}

bool CFDATreeListCtrl::Create(const QRect& rect, QWidget* parent)
{
    m_bEcho = false;
    setParent(parent);
    setGeometry(rect);
    show();
    m_bCreated = true;
    if (topLevelItemCount() == 0)
        Clear();
    return m_bCreated;
}

void CFDATreeListCtrl::Resize(int width, int height)
{
    if (!m_bCreated)
        return;
    setGeometry(0, 0, width, height);
    update();
}

void CFDATreeListCtrl::Clear()
{
    // Emptying the tree is no selection of the user's: nothing is sent.
    const bool echo = std::exchange(m_bEcho, true);
    QTreeWidget::clear();
    m_bEcho = echo;
    m_items.clear();
    m_documents.clear();
    m_documentSet.clear();
    m_partialSets.clear();
    QTreeWidgetItem* root = InsertRow(ItemStruct(Root), nullptr, -1);
    root->setExpanded(true);
    QTreeWidgetItem* placeholder = InsertRow(ItemStruct(Placeholder), root, -1);
    placeholder->setExpanded(true);
}

void CFDATreeListCtrl::AddDocument(std::string /*path*/, ZEVO::CECGDocument* document)
{
    if (document == nullptr || m_documentSet.count(document) != 0)
        return;
    QTreeWidgetItem* root = topLevelItem(0);
    if (m_documents.empty() && root->childCount() > 0)
        delete root->takeChild(0);
    m_documents.push_back(document);
    m_documentSet.insert(document);
    InsertOrMerge(ItemStruct(Trial, document), root);
}

const ItemStruct* CFDATreeListCtrl::GetItemStruct(const QTreeWidgetItem* row) const
{
    if (row == nullptr)
        return nullptr;
    bool ok = false;
    const qulonglong index = row->data(0, DescriptorRole).toULongLong(&ok);
    return ok && index < m_items.size() ? &m_items[index] : nullptr;
}

QTreeWidgetItem* CFDATreeListCtrl::InsertRow(const ItemStruct& item, QTreeWidgetItem* parent, int position)
{
    QTreeWidgetItem* row = MakeRow(item);
    if (parent == nullptr)
        addTopLevelItem(row);
    else
        parent->insertChild(position < 0 ? parent->childCount() : position, row);
    if (!m_bFilling)
        ScheduleFit();
    return row;
}

QTreeWidgetItem* CFDATreeListCtrl::MakeRow(const ItemStruct& item)
{
    const QString text = QString::fromStdString(RowText(item));
    m_items.push_back(item);
    auto* row = new QTreeWidgetItem;
    row->setText(0, text);
    // Deep rows of a narrow pane end out of sight: the whole text shows on hovering.
    row->setToolTip(0, ZEVO::Controls::PlainToolTip(text));
    row->setData(0, DescriptorRole, static_cast<qulonglong>(m_items.size() - 1));
    row->setData(0, FilledRole, false);
    row->setIcon(0, IconOf(item.GetKind()));
    const int kind = item.GetKind();
    const bool mayHaveChildren = kind != Placeholder && kind != AnnotationRow;
    row->setChildIndicatorPolicy(mayHaveChildren ? QTreeWidgetItem::ShowIndicator
                                                 : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return row;
}

QTreeWidgetItem* CFDATreeListCtrl::InsertOrMerge(const ItemStruct& item, QTreeWidgetItem* parent)
{
    const int count = parent->childCount();
    const bool ascending = m_bSortAscending;
    SiblingPlace place;
    if (item.GetKind() == TimeSession) {
        // Start times do not order every row (a row without time is less than everything), so
        // the siblings are walked one by one. Only the same recording merges: two recordings
        // that start at one time keep a row each.
        place = FindPlace(
            static_cast<std::size_t>(count),
            [&](std::size_t i) {
                const QTreeWidgetItem* sibling = parent->child(static_cast<int>(i));
                return item.Compare(WithoutPrefix(TimeSession, TextOf(sibling)));
            },
            [&](std::size_t i) {
                const ItemStruct* sibling = GetItemStruct(parent->child(static_cast<int>(i)));
                return sibling != nullptr && *sibling == item;
            },
            ascending);
    } else {
        const std::string body = item.GetCaption();
        place = FindPlaceSorted(
            static_cast<std::size_t>(count),
            [&](std::size_t i) {
                const QTreeWidgetItem* sibling = parent->child(static_cast<int>(i));
                const ItemStruct* descriptor = GetItemStruct(sibling);
                const int kind = descriptor ? descriptor->GetKind() : item.GetKind();
                const int comparison = body.compare(WithoutPrefix(kind, TextOf(sibling)));
                return comparison < 0 ? -1 : (comparison > 0 ? 1 : 0);
            },
            [&](std::size_t i) {
                const ItemStruct* sibling = GetItemStruct(parent->child(static_cast<int>(i)));
                return sibling != nullptr && IsGroupingKind(sibling->GetKind());
            },
            ascending);
    }

    if (place.m_mergeWith) {
        QTreeWidgetItem* existing = parent->child(static_cast<int>(*place.m_mergeWith));
        const ItemStruct* descriptor = GetItemStruct(existing);
        if (descriptor == nullptr || !IsGroupingKind(descriptor->GetKind()))
            return existing;
        ItemStruct& merged = m_items[existing->data(0, DescriptorRole).toULongLong()];
        for (std::size_t i = 0; i < item.GetDocumentsNum(); ++i)
            merged.AddDocument(item.GetDocument(i));
        // Rows already filled get the new documents' rows now, expanded or not, so a row
        // never misses a document that joined it after its first expansion.
        if (existing->data(0, FilledRole).toBool())
            InsertChildrenFor(existing, item);
        return existing;
    }
    return InsertRow(item, parent, static_cast<int>(place.m_insertAt));
}

void CFDATreeListCtrl::InsertChildrenFor(QTreeWidgetItem* row, const ItemStruct& item)
{
    const ItemStruct* descriptor = GetItemStruct(row);
    if (descriptor == nullptr)
        return;
    const int childKind = ChildKind(descriptor->GetKind());
    if (childKind < 0)
        return;
    for (std::size_t i = 0; i < item.GetDocumentsNum(); ++i) {
        ZEVO::CECGDocument* document = item.GetDocument(i);
        if (childKind == TimeSession) {
            for (int series = 0; series < document->m_expectedECGs; ++series)
                InsertOrMerge(ItemStruct(TimeSession, document, series), row);
        } else {
            InsertOrMerge(ItemStruct(childKind, document), row);
        }
    }
}

void CFDATreeListCtrl::Fill(QTreeWidgetItem* row)
{
    if (row->data(0, FilledRole).toBool())
        return;
    row->setData(0, FilledRole, true);
    const ItemStruct* found = GetItemStruct(row);
    if (found == nullptr)
        return;
    // A copy: filling appends to the descriptor list.
    const ItemStruct item = *found;
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    m_bFilling = true;
    if (!m_bExpanding)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        switch (item.GetKind()) {
        case Trial:
        case Site:
        case Subject:
        case Visit:
            InsertChildrenFor(row, item);
            break;
        case TimeSession:
        case DerivedSeries:
            FillRecording(row, item);
            break;
        case AnnotationSetRow:
            FillAnnotations(row, item);
            break;
        default:
            break;
        }
    } catch (const std::exception& error) {
        Warn("Cannot show the rows under " + TextOf(row) + ": " + error.what());
    }
    if (!m_bExpanding)
        QApplication::restoreOverrideCursor();
    m_bFilling = false;
    setUpdatesEnabled(updates);
    if (row->childCount() == 0)
        row->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void CFDATreeListCtrl::FillRecording(QTreeWidgetItem* row, const ItemStruct& item)
{
    ZEVO::CECG* ecg = item.GetKind() == TimeSession ? item.GetSeries() : item.GetDerivedSeries();
    if (ecg == nullptr)
        return;
    ZEVO::CECGDocument* document = item.GetDocument();
    for (std::size_t i = 0; i < ecg->m_annotationSets.size() && ecg->m_annotationSets[i]; ++i)
        InsertRow(ItemStruct(AnnotationSetRow, document, item.GetSeriesIndex(), static_cast<int>(i),
                             item.GetDerivedIndex()),
                  row, -1);
    if (item.GetKind() != TimeSession)
        return;
    for (std::size_t i = 0; i < ecg->m_medians.size() && ecg->m_medians[i]; ++i)
        InsertRow(ItemStruct(DerivedSeries, document, item.GetSeriesIndex(), ItemStruct::None, static_cast<int>(i)),
                  row, -1);
}

void CFDATreeListCtrl::FillAnnotations(QTreeWidgetItem* row, const ItemStruct&)
{
    row->setData(0, NextAnnotationRole, 0);
    ShowMoreAnnotations(row);
    if (row->data(0, NextAnnotationRole).isValid())
        m_partialSets.emplace_back(indexFromItem(row));
}

int CFDATreeListCtrl::AnnotationBatch(QTreeWidgetItem* row) const
{
    // Rows for the rest of the pane below the row, and a few more: the next batch comes as soon
    // as the last row shown scrolls into view.
    const QRect rect = visualItemRect(row);
    const int rowHeight = std::max(1, rect.isValid() ? rect.height() : fontMetrics().height());
    const int pane = viewport()->height();
    const int below = rect.isValid() ? std::clamp(pane - rect.bottom(), 0, pane) : pane;
    return std::max(AnnotationBatchMinimum, below / rowHeight + 2);
}

bool CFDATreeListCtrl::ShowMoreAnnotations(QTreeWidgetItem* row)
{
    bool ok = false;
    const qlonglong next = row->data(0, NextAnnotationRole).toLongLong(&ok);
    const ItemStruct* found = GetItemStruct(row);
    ZEVO::CECGAnnotationSet* set = ok && found != nullptr ? found->GetAnnotationSet() : nullptr;
    if (set == nullptr) {
        row->setData(0, NextAnnotationRole, QVariant());
        return false;
    }
    // A copy: making rows appends to the descriptor list.
    const ItemStruct item = *found;
    ZEVO::CECGAnnotationSet::sibling_iterator top = set->begin();
    for (qlonglong i = 0; i < next && top != set->end(); ++i)
        ++top;
    // The rows are made apart from the tree and go in as one batch: the view then updates its
    // record of expanded rows once, not once per row.
    QList<QTreeWidgetItem*> batch;
    const int batchSize = AnnotationBatch(row);
    int made = 0;
    qlonglong shown = next;
    for (; top != set->end() && made < batchSize; ++top, ++shown) {
        // Pre-order walk of one top-level annotation: the last row made at each depth is the
        // parent of the next deeper one.
        std::vector<QTreeWidgetItem*> lastAtDepth;
        const int topDepth = ZEVO::CECGAnnotationSet::depth(top);
        ZEVO::CECGAnnotationSet::pre_order_iterator it(top);
        ZEVO::CECGAnnotationSet::pre_order_iterator end(top);
        end.skip_children();
        ++end;
        for (; it != end; ++it) {
            const auto depth = static_cast<std::size_t>(ZEVO::CECGAnnotationSet::depth(it) - topDepth);
            QTreeWidgetItem* annotationRow =
                MakeRow(ItemStruct(AnnotationRow, item.GetDocument(), item.GetSeriesIndex(),
                                   item.GetAnnotationSetIndex(), item.GetDerivedIndex(), it->get()));
            annotationRow->setData(0, FilledRole, true);
            ++made;
            if (it.number_of_children() > 0)
                annotationRow->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            if (depth == 0 || depth > lastAtDepth.size())
                batch.push_back(annotationRow);
            else
                lastAtDepth[depth - 1]->addChild(annotationRow);
            lastAtDepth.resize(depth + 1);
            lastAtDepth[depth] = annotationRow;
        }
    }
    row->setData(0, NextAnnotationRole, top != set->end() ? QVariant(shown) : QVariant());
    if (batch.isEmpty())
        return false;
    row->insertChildren(row->childCount(), batch);
    return true;
}

bool CFDATreeListCtrl::IsLastRowInView(QTreeWidgetItem* row) const
{
    if (!row->isExpanded() || row->childCount() == 0)
        return false;
    // Empty while a row above is collapsed.
    const QRect last = visualItemRect(row->child(row->childCount() - 1));
    return last.isValid() && last.bottom() >= 0 && last.top() < viewport()->height();
}

void CFDATreeListCtrl::ShowAnnotationsInView()
{
    // While a set's last row shown lies inside the pane, its next batch follows; a set that is
    // collapsed, or whose end is scrolled out of sight, waits.
    bool added = false;
    const std::vector<QPersistentModelIndex> sets = std::exchange(m_partialSets, {});
    for (const QPersistentModelIndex& index : sets) {
        QTreeWidgetItem* row = index.isValid() ? itemFromIndex(index) : nullptr;
        if (row == nullptr)
            continue;
        // Each turn adds rows or finds the set's end.
        while (row->data(0, NextAnnotationRole).isValid() && IsLastRowInView(row))
            added = ShowMoreAnnotations(row) || added;
        if (row->data(0, NextAnnotationRole).isValid())
            m_partialSets.push_back(index);
    }
    if (added)
        ScheduleFit();
}

void CFDATreeListCtrl::ScheduleFit()
{
    // Expanding a subtree reports every row it expands: the column is fitted once, after the
    // whole burst, however it was started (the "*" key, a click, the context menu).
    if (std::exchange(m_bFitPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bFitPending = false;
            ShowAnnotationsInView();
            FitColumn();
        },
        Qt::QueuedConnection);
}

void CFDATreeListCtrl::verticalScrollbarValueChanged(int value)
{
    QTreeWidget::verticalScrollbarValueChanged(value);
    if (!m_partialSets.empty())
        ShowAnnotationsInView();
}

void CFDATreeListCtrl::OnItemExpanded(QTreeWidgetItem* row)
{
    Fill(row);
    if (!m_bExpanding)
        ScheduleFit();
}

void CFDATreeListCtrl::FitColumn()
{
    // The column is as wide as its widest row, but no wider than the pane: a longer text ends in
    // "..." and shows whole on hovering, instead of running out of sight behind a scroll bar.
    m_contentWidth = sizeHintForColumn(0);
    setColumnWidth(0, std::min(m_contentWidth, viewport()->width()));
}

void CFDATreeListCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    setColumnWidth(0, std::min(m_contentWidth, viewport()->width()));
    // A taller pane may show the end of an annotation set's rows.
    if (!m_partialSets.empty() && event->size().height() > event->oldSize().height())
        ScheduleFit();
}

void CFDATreeListCtrl::ExpandRow(QTreeWidgetItem* row)
{
    Fill(row);
    if (!row->isExpanded())
        row->setExpanded(true);
}

void CFDATreeListCtrl::ExpandToDepth(QTreeWidgetItem* start, int limit)
{
    if (start == nullptr)
        return;
    // One layout and one column fit for the whole subtree: expanding row by row would lay the
    // tree out and measure every row again at each step.
    const bool expanding = std::exchange(m_bExpanding, true);
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    scheduleDelayedItemsLayout();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // All rows are filled before any is expanded: the view keeps a record of every expanded
    // row that each inserted row would have to update. Iterative: annotation trees from files
    // may nest deeply.
    std::vector<QTreeWidgetItem*> rows;
    std::vector<std::pair<QTreeWidgetItem*, int>> pending{{start, 0}};
    while (!pending.empty()) {
        auto [row, depth] = pending.back();
        pending.pop_back();
        if (depth > limit)
            continue;
        Fill(row);
        rows.push_back(row);
        for (int i = row->childCount() - 1; i >= 0; --i)
            pending.emplace_back(row->child(i), depth + 1);
    }
    for (QTreeWidgetItem* row : rows)
        if (!row->isExpanded())
            row->setExpanded(true);
    QApplication::restoreOverrideCursor();
    setUpdatesEnabled(updates);
    m_bExpanding = expanding;
    if (!m_bExpanding) {
        FitColumn();
        if (!m_partialSets.empty())
            ScheduleFit();
    }
}

void CFDATreeListCtrl::SendSelection()
{
    if (m_bEcho)
        return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        try {
            SendNullData("OnUnselect");
        } catch (const std::exception& error) {
            Warn(std::string("Cannot send that nothing is selected: ") + error.what());
        }
        return;
    }
    QTreeWidgetItem* row = selected.front();
    const ItemStruct* found = GetItemStruct(row);
    if (found == nullptr)
        return;
    const ItemStruct item = *found;
    const int kind = item.GetKind();
    try {
        auto fillGroup = [&](ZEVO::Framework::CMultiDocSelectedItem& out) {
            out.m_label = WithoutPrefix(kind, TextOf(row));
            out.m_documents = item.GetDocuments();
        };
        switch (kind) {
        case Root:
            SendData("OnSelectRoot", ZEVO::Framework::CRootItem());
            break;
        case Trial: {
            ZEVO::Framework::CTrialCodeItem out;
            fillGroup(out);
            SendData("OnSelectTrial", out);
            break;
        }
        case Site: {
            ZEVO::Framework::CSiteItem out;
            fillGroup(out);
            SendData("OnSelectSite", out);
            break;
        }
        case Subject: {
            ZEVO::Framework::CSubjectItem out;
            fillGroup(out);
            SendData("OnSelectSubjet", out);
            break;
        }
        case Visit: {
            ZEVO::Framework::CVisitItem out;
            fillGroup(out);
            SendData("OnSelectVisit", out);
            break;
        }
        case TimeSession: {
            ZEVO::Framework::CTimeSessionItem out;
            FillRecordingFields(out, item);
            SendData("OnSelectTimeSession", out);
            break;
        }
        case DerivedSeries: {
            ZEVO::Framework::CDerivedTimeSessionItem out;
            FillRecordingFields(out, item);
            out.m_pDerivedSeries = item.GetDerivedSeries();
            out.m_iDerivedIndex = static_cast<std::size_t>(item.GetDerivedIndex());
            SendData("OnSelectDerivedTimeSession", out);
            break;
        }
        case AnnotationSetRow:
        case AnnotationRow: {
            ZEVO::Framework::CAnnotationItem out;
            FillRecordingFields(out, item);
            if (item.GetDerivedIndex() >= 0) {
                out.m_pDerivedSeries = item.GetDerivedSeries();
                out.m_iDerivedIndex = static_cast<std::size_t>(item.GetDerivedIndex());
            }
            out.m_pAnnotationSet = item.GetAnnotationSet();
            out.m_iAnnotationSetIndex = static_cast<std::size_t>(item.GetAnnotationSetIndex());
            if (kind == AnnotationSetRow) {
                SendData("OnSelectAnnotationSet", static_cast<const ZEVO::Framework::CAnnotationSetItem&>(out));
            } else {
                out.m_pAnnotation = item.GetAnnotation();
                if (out.m_pAnnotationSet != nullptr)
                    out.m_iAnnotationIndex = AnnotationIndex(*out.m_pAnnotationSet, out.m_pAnnotation);
                SendData("OnSelectAnnotation", out);
            }
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& error) {
        Warn("Cannot send the selection of " + TextOf(row) + ": " + error.what());
    }
}

void CFDATreeListCtrl::SelectRowSilently(QTreeWidgetItem* row)
{
    const bool echo = std::exchange(m_bEcho, true);
    if (row == nullptr)
        clearSelection();
    else
        setCurrentItem(row);
    m_bEcho = echo;
}

void CFDATreeListCtrl::Unselect()
{
    if (!selectedItems().isEmpty())
        SelectRowSilently(nullptr);
}

void CFDATreeListCtrl::SelectAnnotation(ZEVO::Framework::CAnnotationItem&)
{
    Unselect();
}

void CFDATreeListCtrl::SelectAnnotationSet(ZEVO::Framework::CAnnotationSetItem&)
{
    Unselect();
}

void CFDATreeListCtrl::SelectVisit(ZEVO::Framework::CVisitItem&)
{
    Unselect();
}

void CFDATreeListCtrl::SelectSubject(ZEVO::Framework::CSubjectItem&)
{
    Unselect();
}

void CFDATreeListCtrl::SelectSite(ZEVO::Framework::CSiteItem&)
{
    Unselect();
}

void CFDATreeListCtrl::SelectRoot(ZEVO::Framework::CRootItem&)
{
    Unselect();
    SelectRowSilently(topLevelItem(0));
}

void CFDATreeListCtrl::SelectTrial(ZEVO::Framework::CTrialCodeItem& item)
{
    Unselect();
    if (item.m_documents.empty() || item.m_documents.front() == nullptr)
        return;
    if (QTreeWidgetItem* row = FindChild(topLevelItem(0), ItemStruct(Trial, item.m_documents.front())))
        SelectRowSilently(row);
}

void CFDATreeListCtrl::SelectTimeSession(ZEVO::Framework::CTimeSessionItem& item)
{
    Unselect();
    if (item.m_pDocument == nullptr)
        return;
    if (QTreeWidgetItem* row = FindRecordingRow(item.m_pDocument, static_cast<int>(item.m_iSeriesIndex)))
        SelectRowSilently(row);
}

void CFDATreeListCtrl::SelectDerivedTimeSession(ZEVO::Framework::CDerivedTimeSessionItem& item)
{
    Unselect();
    if (item.m_pDocument == nullptr)
        return;
    const int series = static_cast<int>(item.m_iSeriesIndex);
    QTreeWidgetItem* recording = FindRecordingRow(item.m_pDocument, series);
    if (recording == nullptr)
        return;
    ExpandRow(recording);
    const ItemStruct wanted(DerivedSeries, item.m_pDocument, series, ItemStruct::None,
                            static_cast<int>(item.m_iDerivedIndex));
    if (QTreeWidgetItem* row = FindChild(recording, wanted))
        SelectRowSilently(row);
}

QTreeWidgetItem* CFDATreeListCtrl::FindRecordingRow(ZEVO::CECGDocument* document, int seriesIndex)
{
    QTreeWidgetItem* parent = topLevelItem(0);
    for (int kind : {Trial, Site, Subject, Visit}) {
        parent = FindChild(parent, ItemStruct(kind, document));
        if (parent == nullptr)
            return nullptr;
        ExpandRow(parent);
    }
    return FindChild(parent, ItemStruct(TimeSession, document, seriesIndex));
}

QTreeWidgetItem* CFDATreeListCtrl::FindChild(QTreeWidgetItem* parent, const ItemStruct& wanted)
{
    if (parent == nullptr)
        return nullptr;
    // Recording rows are told apart by their descriptor (two recordings may share a caption);
    // grouping rows by their caption.
    const bool byDescriptor = wanted.GetKind() >= TimeSession && wanted.GetKind() <= AnnotationRow;
    const std::string body = byDescriptor ? std::string() : wanted.GetCaption();
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        const ItemStruct* descriptor = GetItemStruct(child);
        if (descriptor == nullptr)
            continue;
        if (byDescriptor ? *descriptor == wanted
                         : WithoutPrefix(descriptor->GetKind(), TextOf(child)) == body)
            return child;
    }
    return nullptr;
}

void CFDATreeListCtrl::Rebuild(const std::vector<ZEVO::CECGDocument*>& documents, bool filtered)
{
    Clear();
    for (ZEVO::CECGDocument* document : documents)
        if (document != nullptr)
            AddDocument(document->m_path, document);
    topLevelItem(0)->setText(0, filtered ? "Examinations (FILTERED)" : "Examinations");
}

void CFDATreeListCtrl::DropRecordingRows(const ZEVO::CECGDocument* document)
{
    // Taking rows away is no selection of the user's: nothing is sent.
    const bool echo = std::exchange(m_bEcho, true);
    std::vector<QTreeWidgetItem*> pending{topLevelItem(0)};
    while (!pending.empty()) {
        QTreeWidgetItem* row = pending.back();
        pending.pop_back();
        if (row == nullptr)
            continue;
        const ItemStruct* item = GetItemStruct(row);
        if (item != nullptr && item->GetKind() == TimeSession) {
            if (item->GetDocument() == document && row->data(0, FilledRole).toBool()) {
                qDeleteAll(row->takeChildren());
                row->setData(0, FilledRole, false);
                row->setExpanded(false);
                row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            }
            continue;
        }
        for (int i = 0; i < row->childCount(); ++i)
            pending.push_back(row->child(i));
    }
    m_bEcho = echo;
}

void CFDATreeListCtrl::OnRegister()
{
    auto* pool = GetProperty<ZEVO::PluginSystem::CDocumentPool*>("DocumentPool");
    // The pool raises its signals on the GUI thread, where documents enter it, so these run at
    // once; a signal raised on another thread would still change the tree only on its own thread,
    // with that thread waiting meanwhile so the document cannot go away first.
    m_openedConnection =
        pool->DocumentOpened.connect([this](const std::string& path, ZEVO::CECGDocument* document) {
            ZEVO::Controls::RunOnGuiThread(this, [this, path, document] { AddDocument(path, document); });
        });
    m_clearedConnection =
        pool->PoolCleared.connect([this] { ZEVO::Controls::RunOnGuiThread(this, [this] { Clear(); }); });
    m_unloadedConnection =
        pool->DocumentUnloaded.connect([this](const std::string&, ZEVO::CECGDocument* document) {
            ZEVO::Controls::RunOnGuiThread(this, [this, document] { DropRecordingRows(document); });
        });
}

void CFDATreeListCtrl::OnData(const char* /*sender*/, const char* dataName, boost::any* payload)
{
    const std::string name = dataName ? dataName : "";
    using namespace ZEVO::Framework;
    if (name == "FilterOn") {
        std::vector<ZEVO::CECGDocument*> documents;
        GetData(payload, documents);
        Rebuild(documents, true);
    }
    if (name == "FilterOff") {
        std::vector<ZEVO::CECGDocument*> documents;
        auto* pool = GetProperty<ZEVO::PluginSystem::CDocumentPool*>("DocumentPool");
        for (const auto& entry : *pool)
            if (entry.second.document)
                documents.push_back(entry.second.document.get());
        Rebuild(documents, false);
    }
    if (name == "EndOfParsingInputFiles") {
        QTreeWidgetItem* root = topLevelItem(0);
        if (root != nullptr && root->childCount() > 0)
            setCurrentItem(root->child(0));
    }
    if (name == "OnUnselect")
        Unselect();

    if (name == "OnSelectRoot") {
        CRootItem item;
        GetData(payload, item);
        SelectRoot(item);
    } else if (name == "OnSelectTrial") {
        CTrialCodeItem item;
        GetData(payload, item);
        SelectTrial(item);
    } else if (name == "OnSelectSite") {
        CSiteItem item;
        GetData(payload, item);
        SelectSite(item);
    } else if (name == "OnSelectSubjet") {
        CSubjectItem item;
        GetData(payload, item);
        SelectSubject(item);
    } else if (name == "OnSelectVisit") {
        CVisitItem item;
        GetData(payload, item);
        SelectVisit(item);
    } else if (name == "OnSelectTimeSession") {
        CTimeSessionItem item;
        GetData(payload, item);
        SelectTimeSession(item);
    } else if (name == "OnSelectDerivedTimeSession") {
        CDerivedTimeSessionItem item;
        GetData(payload, item);
        SelectDerivedTimeSession(item);
    } else if (name == "OnSelectAnnotationSet") {
        CAnnotationSetItem item;
        GetData(payload, item);
        SelectAnnotationSet(item);
    } else if (name == "OnSelectAnnotation") {
        CAnnotationItem item;
        GetData(payload, item);
        SelectAnnotation(item);
    } else if (name == "ExpandTree") {
        int depth = 0;
        GetData(payload, depth);
        ExpandToDepth(topLevelItem(0), depth);
    }
}

void CFDATreeListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* row = itemAt(event->pos());
    if (row == nullptr)
        return;
    QMenu menu(this);
    QAction* children = menu.addAction("Expand child(s)");
    QAction* all = menu.addAction("Expand All");
    // A dismissed menu expands nothing.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == children)
        ExpandToDepth(row, 1);
    else if (chosen == all)
        ExpandToDepth(row, 999);
}

void CFDATreeListCtrl::Warn(const std::string& text)
{
    try {
        GetProperty<ZEVO::Framework::CCommunicationManager*>("CommManager")
            ->GetLogger()
            ->Log(ZEVO::Logging::WARNING, __FILE__, __LINE__, text);
    } catch (...) {
    }
}

} // namespace ZEVO::Fenwary
