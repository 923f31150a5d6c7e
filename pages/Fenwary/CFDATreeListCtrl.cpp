#include "pages/Fenwary/CFDATreeListCtrl.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "controls/GuiThread.h"
#include "core/FileSystem.h"
#include "graphics/dialogs/CProgressDialog.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CMedianECG.h"
#include "lib-mostrel/CAnnotationItem.h"
#include "core/LogLevel.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/CLoadFailureItem.h"
#include "lib-mostrel/CRootItem.h"
#include "lib-mostrel/CSiteItem.h"
#include "lib-mostrel/CSubjectItem.h"
#include "lib-mostrel/CTrialCodeItem.h"
#include "lib-mostrel/CVisitItem.h"
#include "pages/Fenwary/StudyTreeModel.h"
#include "pages/Fenwary/StudyTreeRows.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

namespace ZEVO::Fenwary {

namespace {

// The caption of the progress dialog while recordings are read: the one of opening files.
const char* const LoadingTitle = "Loading Selected Files...please wait!";
// The dialog's line while it lists the rows above the recordings, and while it expands them.
const char* const ListingLabel = "Listing the rows...";
const char* const ExpandingLabel = "Expanding the rows...";
// The most rows an expansion fills, or opens, one at a time where they stand among the rows the
// view has laid out; beyond that the view lays every row out once instead. Each one costs the view
// a pass over its list of laid out rows (a million at an expanded study of 10,000: some
// milliseconds), the whole layout some hundred passes' worth.
constexpr std::size_t RowsOpenedInPlace = 32;

bool IsGroupingKind(int kind)
{
    return kind == Root || kind == Trial || kind == Site || kind == Subject || kind == Visit;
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
    : QTreeView(nullptr)
    , CModule("TREECTRL")
    , m_model(new StudyTreeModel(this))
{
    setObjectName("TREECTRL");
    setModel(m_model);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row is one line of text: the view places a row by its position alone, so a set of a
    // million annotations scrolls, and reaches its end, as fast as a short one.
    setUniformRowHeights(true);
    // Annotations nest up to ten levels deep: a narrower step keeps their texts in the pane.
    setIndentation(14);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The column is measured on the rows in the pane: measuring a thousand annotation captions
    // about it would cost more than opening a day-long set.
    header()->setResizeContentsPrecision(0);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& row) {
        m_model->SetOpened(row, true);
        OnExpanded(row);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& row) { m_model->SetOpened(row, false); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SendSelection(); });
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
    if (m_model->rowCount() == 0)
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

QModelIndex CFDATreeListCtrl::RootIndex() const
{
    return m_model->Root();
}

void CFDATreeListCtrl::Clear()
{
    // Emptying the tree is no selection of the user's: nothing is sent.
    const bool echo = std::exchange(m_bEcho, true);
    m_model->Reset(ItemStruct(Root), ItemStruct(Placeholder));
    m_keptRows.clear();
    m_bEcho = echo;
    m_documents.clear();
    m_documentSet.clear();
    if (m_viewBeforeLoad)
        m_viewBeforeLoad->m_emptied = true;
    const QModelIndex root = m_model->Root();
    m_model->SetFilled(root);
    m_model->SetFilled(m_model->index(0, 0, root));
    expand(root);
    ScheduleFit();
}

void CFDATreeListCtrl::AddDocument(std::string /*path*/, ZEVO::CECGDocument* document)
{
    if (document == nullptr || m_documentSet.count(document) != 0)
        return;
    const QModelIndex root = m_model->Root();
    if (m_documents.empty() && m_model->rowCount(root) > 0)
        m_model->RemoveRow(m_model->index(0, 0, root));
    m_documents.push_back(document);
    m_documentSet.insert(document);
    InsertOrMerge(ItemStruct(Trial, document), root);
    DropKeptRows();
}

void CFDATreeListCtrl::RemoveDocument(const ZEVO::CECGDocument* document)
{
    const auto listed = std::find(m_documents.begin(), m_documents.end(), document);
    if (listed == m_documents.end())
        return;
    if (m_documents.size() == 1) {
        Clear();
        return;
    }
    m_documents.erase(listed);
    m_documentSet.erase(const_cast<ZEVO::CECGDocument*>(document));
    // Taking rows away is no selection of the user's: nothing is sent.
    const bool echo = std::exchange(m_bEcho, true);
    std::vector<QPersistentModelIndex> pending{m_model->Root()};
    while (!pending.empty()) {
        const QModelIndex row = pending.back();
        pending.pop_back();
        for (int i = m_model->rowCount(row) - 1; i >= 0; --i) {
            const QModelIndex child = m_model->index(i, 0, row);
            const ItemStruct* item = m_model->RowDescriptor(child);
            if (item == nullptr)
                continue;
            if (!IsGroupingKind(item->GetKind())) {
                if (item->GetDocument() == document)
                    m_model->RemoveRow(child);
                continue;
            }
            const std::vector<ZEVO::CECGDocument*>& documents = item->GetDocuments();
            if (std::find(documents.begin(), documents.end(), document) == documents.end())
                continue;
            if (std::all_of(documents.begin(), documents.end(),
                            [document](const ZEVO::CECGDocument* grouped) { return grouped == document; })) {
                m_model->RemoveRow(child);
                continue;
            }
            m_model->RemoveDocument(child, document);
            if (m_model->IsFilled(child))
                pending.emplace_back(child);
        }
    }
    m_bEcho = echo;
    ScheduleFit();
}

void CFDATreeListCtrl::OnDocumentForgotten(const ZEVO::CECGDocument* document)
{
    if (m_documents.size() > 1 && m_documentSet.count(const_cast<ZEVO::CECGDocument*>(document)) != 0) {
        // Taking rows away is no selection of the user's: nothing is sent.
        const bool echo = std::exchange(m_bEcho, true);
        const bool kept = KeepRecordingRows(document);
        m_bEcho = echo;
        if (kept) {
            m_documents.erase(std::find(m_documents.begin(), m_documents.end(), document));
            m_documentSet.erase(const_cast<ZEVO::CECGDocument*>(document));
            return;
        }
    }
    RemoveDocument(document);
}

bool CFDATreeListCtrl::KeepRecordingRows(const ZEVO::CECGDocument* document)
{
    if (m_bFilling || m_bExpanding || !m_headerChecks.empty())
        return false;
    std::vector<QModelIndex> groups;
    std::vector<QModelIndex> recordings;
    std::vector<QModelIndex> pending{m_model->Root()};
    while (!pending.empty()) {
        const QModelIndex row = pending.back();
        pending.pop_back();
        for (int i = 0; i < m_model->rowCount(row); ++i) {
            const QModelIndex child = m_model->index(i, 0, row);
            const ItemStruct* item = m_model->RowDescriptor(child);
            if (item == nullptr)
                continue;
            if (!IsGroupingKind(item->GetKind())) {
                if (item->GetDocument() == document) {
                    if (item->GetKind() != TimeSession)
                        return false;
                    recordings.push_back(child);
                }
                continue;
            }
            const std::vector<ZEVO::CECGDocument*>& documents = item->GetDocuments();
            if (std::find(documents.begin(), documents.end(), document) == documents.end())
                continue;
            if (std::all_of(documents.begin(), documents.end(),
                            [document](const ZEVO::CECGDocument* grouped) { return grouped == document; }))
                return false;
            groups.push_back(child);
            if (m_model->IsFilled(child))
                pending.push_back(child);
        }
    }
    if (recordings.empty())
        return false;
    // The recording row that row is or stands below; none for a row elsewhere.
    const auto recordingOf = [&recordings](QModelIndex row) {
        for (; row.isValid(); row = row.parent())
            if (std::find(recordings.begin(), recordings.end(), row) != recordings.end())
                return row;
        return QModelIndex();
    };
    // The current row and the selection, where among those rows, move up to their recording's
    // row, which stays: as the file's recording shown is opened again (the row that -k selects),
    // the tree is not laid out again either. They move before the rows below go, which the view
    // is not told of.
    if (const QModelIndex recording = recordingOf(currentIndex()); recording.isValid() && recording != currentIndex())
        selectionModel()->setCurrentIndex(recording, QItemSelectionModel::NoUpdate);
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    for (const QModelIndex& row : selected)
        if (const QModelIndex recording = recordingOf(row); recording.isValid() && recording != row)
            selectionModel()->select(recording, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    for (const QModelIndex& group : groups)
        m_model->RemoveDocument(group, document);
    for (const QModelIndex& recording : recordings) {
        // The rows open below the recording, closed once the recording is: the view then looks
        // none of them up among the rows it lays out.
        std::vector<QModelIndex> opened;
        std::vector<QModelIndex> below{recording};
        while (!below.empty()) {
            const QModelIndex row = below.back();
            below.pop_back();
            if (m_model->Kind(row) == AnnotationSetRow) {
                m_model->ForEachAnnotationParent(row, [&](const QModelIndex& annotation, const auto*) {
                    const bool open = m_model->IsOpened(annotation);
                    if (open)
                        opened.push_back(annotation);
                    return open;
                });
            }
            if (m_model->Kind(row) == AnnotationSetRow || !m_model->IsFilled(row))
                continue;
            for (int i = 0; i < m_model->rowCount(row); ++i) {
                const QModelIndex child = m_model->index(i, 0, row);
                if (m_model->IsOpened(child)) {
                    opened.push_back(child);
                    below.push_back(child);
                }
            }
        }
        collapse(recording);
        for (const QModelIndex& row : opened)
            collapse(row);
        m_model->DropChildrenOfClosedRow(recording);
        m_model->ReplaceRecording(recording, ItemStruct(TimeSession));
        m_keptRows.push_back({recording, document->m_path});
    }
    // A successor that does not come (its file could not be read) leaves the rows as its
    // document's going does.
    QMetaObject::invokeMethod(this, [this] { DropKeptRows(); }, Qt::QueuedConnection);
    return true;
}

QModelIndex CFDATreeListCtrl::ClaimKeptRow(const ItemStruct& item, const QModelIndex& parent)
{
    std::erase_if(m_keptRows, [](const KeptRow& kept) { return !kept.m_row.isValid(); });
    const std::string& path = item.GetDocument()->m_path;
    const auto ours = [&](const KeptRow& kept) { return kept.m_path == path && kept.m_row.parent() == parent; };
    // The recording takes the row where it would go once the row went: among siblings in the
    // order of their times, none of the row's time.
    const bool inOrder = m_model->ChildTimesInOrder(parent, m_bSortAscending);
    for (auto kept = m_keptRows.begin(); inOrder && kept != m_keptRows.end(); ++kept) {
        if (!ours(*kept))
            continue;
        const QModelIndex row = kept->m_row;
        const std::size_t position = static_cast<std::size_t>(row.row());
        const std::string& key = m_model->ChildTimeKey(parent, position);
        const bool alone = !key.empty() && (position == 0 || m_model->ChildTimeKey(parent, position - 1) != key)
                           && m_model->ChildTimeKey(parent, position + 1) != key;
        if (alone && m_model->ReplaceRecording(row, item)) {
            m_keptRows.erase(kept);
            return row;
        }
    }
    // Otherwise the file's rows here go before the recording takes its place.
    std::vector<QPersistentModelIndex> going;
    for (const KeptRow& kept : m_keptRows)
        if (ours(kept))
            going.push_back(kept.m_row);
    std::erase_if(m_keptRows, ours);
    // Taking a row away that holds the selection is no selection of the user's: nothing is sent.
    const bool echo = std::exchange(m_bEcho, true);
    for (const QPersistentModelIndex& row : going)
        if (row.isValid())
            m_model->RemoveRow(row);
    m_bEcho = echo;
    return QModelIndex();
}

void CFDATreeListCtrl::DropKeptRows()
{
    const std::vector<KeptRow> kept = std::exchange(m_keptRows, {});
    if (kept.empty())
        return;
    const bool echo = std::exchange(m_bEcho, true);
    for (const KeptRow& row : kept)
        if (row.m_row.isValid())
            m_model->RemoveRow(row.m_row);
    m_bEcho = echo;
    ScheduleFit();
}

std::optional<ItemStruct> CFDATreeListCtrl::GetItemStruct(const QModelIndex& row) const
{
    return row.model() == m_model ? m_model->Descriptor(row) : std::nullopt;
}

QModelIndex CFDATreeListCtrl::InsertOrMerge(const ItemStruct& item, const QModelIndex& parent)
{
    const std::size_t count = static_cast<std::size_t>(m_model->rowCount(parent));
    const auto sibling = [&](std::size_t i) { return m_model->index(static_cast<int>(i), 0, parent); };
    const bool ascending = m_bSortAscending;
    if (item.GetKind() == TimeSession && !m_keptRows.empty())
        if (const QModelIndex kept = ClaimKeptRow(item, parent); kept.isValid())
            return kept;
    SiblingPlace place;
    if (item.GetKind() == TimeSession) {
        // Only the same recording merges: two recordings that start at one time keep a row each.
        // Each row's time was read from its text once, as it came; the new recording's start is
        // read once here.
        place = FindTimeSessionPlace(
            count, [&](std::size_t i) -> const std::string& { return m_model->ChildTimeKey(parent, i); },
            item.StartKey(), m_model->ChildPositionsOf(parent, item), ascending,
            m_model->ChildTimesInOrder(parent, ascending));
    } else {
        const std::string body = item.GetCaption();
        place = FindPlaceSorted(
            count,
            [&](std::size_t i) {
                const QModelIndex row = sibling(i);
                const int comparison = body.compare(WithoutPrefix(m_model->Kind(row), m_model->Text(row)));
                return comparison < 0 ? -1 : (comparison > 0 ? 1 : 0);
            },
            [&](std::size_t i) { return IsGroupingKind(m_model->Kind(sibling(i))); }, ascending);
    }

    if (place.m_mergeWith) {
        const QModelIndex existing = sibling(*place.m_mergeWith);
        if (!IsGroupingKind(m_model->Kind(existing)))
            return existing;
        m_model->AddDocuments(existing, item);
        // Rows already filled get the new documents' rows now, expanded or not, so a row
        // never misses a document that joined it after its first expansion.
        if (m_model->IsFilled(existing))
            InsertChildrenFor(existing, item);
        return existing;
    }
    const QModelIndex row = m_model->Insert(item, parent, static_cast<int>(place.m_insertAt));
    if (!m_bFilling)
        ScheduleFit();
    return row;
}

void CFDATreeListCtrl::InsertChildrenFor(const QModelIndex& row, const ItemStruct& item)
{
    const int childKind = ChildKind(m_model->Kind(row));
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

void CFDATreeListCtrl::Fill(const QModelIndex& row)
{
    if (m_model->IsFilled(row))
        return;
    // A kept row waiting for its recording has nothing to show yet.
    if (const ItemStruct* kept = m_model->RowDescriptor(row);
        kept != nullptr && kept->GetKind() == TimeSession && kept->GetDocument() == nullptr)
        return;
    m_model->SetFilled(row);
    const auto found = m_model->Descriptor(row);
    if (!found)
        return;
    const ItemStruct& item = *found;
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
        case DerivedSeries: {
            const bool notLoaded = item.NeedsLoad();
            FillRecording(row, item);
            if (notLoaded && !item.NeedsLoad())
                FollowHeaderLater(row);
            break;
        }
        case AnnotationSetRow:
            FillAnnotations(row, item);
            break;
        default:
            break;
        }
    } catch (const std::exception& error) {
        Warn("Cannot show the rows under " + m_model->Text(row) + ": " + error.what());
    }
    if (!m_bExpanding)
        QApplication::restoreOverrideCursor();
    m_bFilling = false;
    setUpdatesEnabled(updates);
    // A row that turned out empty loses its mark of having rows: the view learns it by laying
    // the rows out again, where it shows the row (below a closed row it learns it as that opens).
    if (!m_model->hasChildren(row)) {
        bool shown = true;
        for (QModelIndex above = row.parent(); shown && above.isValid(); above = above.parent())
            shown = m_model->IsOpened(above);
        if (shown)
            scheduleDelayedItemsLayout();
    }
}

void CFDATreeListCtrl::FillRecording(const QModelIndex& row, const ItemStruct& item)
{
    ZEVO::CECG* ecg = item.GetKind() == TimeSession ? item.GetSeries() : item.GetDerivedSeries();
    if (ecg == nullptr)
        return;
    ZEVO::CECGDocument* document = item.GetDocument();
    for (std::size_t i = 0; i < ecg->m_annotationSets.size() && ecg->m_annotationSets[i]; ++i)
        m_model->Insert(ItemStruct(AnnotationSetRow, document, item.GetSeriesIndex(), static_cast<int>(i),
                                   item.GetDerivedIndex()),
                        row, -1);
    if (item.GetKind() != TimeSession)
        return;
    for (std::size_t i = 0; i < ecg->m_medians.size() && ecg->m_medians[i]; ++i)
        m_model->Insert(
            ItemStruct(DerivedSeries, document, item.GetSeriesIndex(), ItemStruct::None, static_cast<int>(i)), row,
            -1);
}

void CFDATreeListCtrl::FillAnnotations(const QModelIndex& row, const ItemStruct& item)
{
    ZEVO::CECGAnnotationSet* set = item.GetAnnotationSet();
    const ZEVO::CECG* ecg = item.GetDerivedIndex() >= 0 ? item.GetDerivedSeries() : item.GetSeries();
    if (set == nullptr || ecg == nullptr)
        return;
    // Every annotation of the set becomes a row at once, as the set's own nodes: the view makes
    // only the rows it paints.
    m_model->ShowAnnotations(row, *set, *ecg);
}

void CFDATreeListCtrl::OnExpanded(const QModelIndex& row)
{
    Fill(row);
    if (!m_bExpanding)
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
            FitColumn();
        },
        Qt::QueuedConnection);
}

void CFDATreeListCtrl::FitColumn()
{
    // The column is as wide as the widest row in the pane, but no wider than the pane: a longer
    // text ends in "..." and shows whole on hovering, instead of running out of sight behind a
    // scroll bar.
    m_contentWidth = sizeHintForColumn(0);
    setColumnWidth(0, std::min(m_contentWidth, viewport()->width()));
}

void CFDATreeListCtrl::verticalScrollbarValueChanged(int value)
{
    QTreeView::verticalScrollbarValueChanged(value);
    // Wider rows that scroll into the pane widen the column; narrower ones leave it as it is.
    if (const int wanted = sizeHintForColumn(0); wanted > m_contentWidth) {
        m_contentWidth = wanted;
        setColumnWidth(0, std::min(m_contentWidth, viewport()->width()));
    }
}

void CFDATreeListCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    setColumnWidth(0, std::min(m_contentWidth, viewport()->width()));
}

void CFDATreeListCtrl::ExpandRow(const QModelIndex& row)
{
    Fill(row);
    if (!isExpanded(row))
        expand(row);
}

void CFDATreeListCtrl::ExpandToDepth(const QModelIndex& start, int limit)
{
    if (!start.isValid() || start.model() != m_model)
        return;
    // One layout and one column fit for the whole subtree: expanding row by row would lay the
    // tree out and measure every row again at each step.
    const bool expanding = std::exchange(m_bExpanding, true);
    QElapsedTimer clock;
    clock.start();
    // Over a tree filled and open already but for a few rows, those are filled and opened where
    // they stand, the view laying out no other row.
    if (OpenRowsInPlace(start, limit)) {
        m_bExpanding = expanding;
        if (!m_bExpanding) {
            ScheduleFit();
            if (!m_headerChecks.empty())
                FollowHeaderLater(QModelIndex());
        }
        return;
    }
    // All rows are filled before any is expanded: the view keeps a record of every expanded row
    // that each row inserted among others would have to update. The recordings whose documents
    // must be read first wait for the progress dialog's worker. The rows met are held by plain
    // indexes: the model would update every persistent index at each row inserted, which costs
    // seconds for a study of thousands of recordings.
    ExpandWork work;
    work.m_pending.emplace_back(start, 0);
    {
        const auto pause = PauseView();
        work.m_listed = ListRows(work, limit, [&clock, this] { return clock.elapsed() >= m_progressDelayMs; });
    }
    if (work.m_listed && work.m_waiting.empty()) {
        const auto pause = PauseView();
        ExpandFilled(start, limit);
    } else {
        ExpandWithProgress(start, limit, work, clock);
    }
    m_bExpanding = expanding;
    if (!m_bExpanding) {
        ScheduleFit();
        if (!m_headerChecks.empty())
            FollowHeaderLater(QModelIndex());
    }
}

std::shared_ptr<void> CFDATreeListCtrl::PauseView()
{
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    scheduleDelayedItemsLayout();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return std::shared_ptr<void>(nullptr, [this, updates](void*) {
        QApplication::restoreOverrideCursor();
        setUpdatesEnabled(updates);
    });
}

bool CFDATreeListCtrl::ListRows(ExpandWork& work, int limit, const std::function<bool()>& enough)
{
    // Iterative: annotation trees from files may nest deeply. Annotation rows are always filled.
    // Without a list of waiting recordings (m_listed), recordings are read and filled at once.
    auto& pending = work.m_pending;
    while (!pending.empty()) {
        if (enough && enough())
            return false;
        const auto [row, level] = pending.back();
        pending.pop_back();
        if (!work.m_listed && !m_model->IsFilled(row)) {
            const ItemStruct* item = m_model->RowDescriptor(row);
            if (item != nullptr && item->NeedsLoad()) {
                work.m_waiting.push_back({row, level, item->GetDocument()});
                continue;
            }
        }
        Fill(row);
        if (level == limit)
            continue;
        for (int i = m_model->rowCount(row) - 1; i >= 0; --i) {
            const QModelIndex child = m_model->index(i, 0, row);
            if (m_model->Kind(child) != AnnotationRow)
                pending.emplace_back(child, level + 1);
        }
    }
    return true;
}

void CFDATreeListCtrl::FillWaiting(const std::vector<WaitingRecording>& rows, int limit)
{
    ExpandWork work;
    work.m_listed = true;
    for (const WaitingRecording& recording : rows)
        work.m_pending.emplace_back(recording.m_row, recording.m_depth);
    // The stack takes the last first: reversed, the rows fill in the order they were met.
    std::reverse(work.m_pending.begin(), work.m_pending.end());
    ListRows(work, limit, {});
}

std::vector<ZEVO::CECGDocument*> CFDATreeListCtrl::DocumentsToRead(const QModelIndex& start, int limit) const
{
    // Levels from a row of each grouping kind down to its recordings.
    const int kind = m_model->Kind(start);
    const int toRecordings = kind == Root ? 5 : kind == Trial ? 4 : kind == Site ? 3 : kind == Subject ? 2
        : kind == Visit ? 1 : 0;
    std::vector<ZEVO::CECGDocument*> documents;
    if (toRecordings > limit)
        return documents;
    std::vector<const ItemStruct*> groups;
    if (kind == Root) {
        for (int i = 0; i < m_model->rowCount(start); ++i)
            groups.push_back(m_model->RowDescriptor(m_model->index(i, 0, start)));
    } else {
        groups.push_back(m_model->RowDescriptor(start));
    }
    std::unordered_set<const ZEVO::CECGDocument*> seen;
    for (const ItemStruct* group : groups) {
        if (group == nullptr)
            continue;
        for (ZEVO::CECGDocument* document : group->GetDocuments())
            if (document != nullptr && document->size() != document->m_expectedECGs && seen.insert(document).second)
                documents.push_back(document);
    }
    return documents;
}

void CFDATreeListCtrl::ExpandWithProgress(const QModelIndex& start, int limit, ExpandWork& work,
                                          const QElapsedTimer& clock)
{
    // The recordings met, by document, in the order the first row of each was met.
    std::vector<ZEVO::CECGDocument*> order;
    std::unordered_map<const ZEVO::CECGDocument*, std::vector<WaitingRecording>> rowsOf;
    const auto group = [&order, &rowsOf](const std::vector<WaitingRecording>& waiting) {
        for (const WaitingRecording& recording : waiting) {
            std::vector<WaitingRecording>& rows = rowsOf[recording.m_document];
            if (rows.empty())
                order.push_back(recording.m_document);
            rows.push_back(recording);
        }
    };
    std::vector<ZEVO::CECGDocument*> toRead;
    if (work.m_listed) {
        group(work.m_waiting);
        // Recordings that read fast (a few short ones, or a whole study whose reading is quick)
        // are read here as they always were, without a dialog that would only flash; what is
        // left when the delay since the expansion began is over goes to the dialog.
        std::size_t first = 0;
        {
            const auto pause = PauseView();
            for (; first < order.size() && clock.elapsed() < m_progressDelayMs; ++first)
                FillWaiting(rowsOf[order[first]], limit);
        }
        if (first == order.size()) {
            const auto pause = PauseView();
            ExpandFilled(start, limit);
            return;
        }
        toRead.assign(order.begin() + static_cast<std::ptrdiff_t>(first), order.end());
    } else {
        // The listing itself is long: the dialog shows from now on, while it goes on between
        // repaints, then reads every document below start not read yet.
        toRead = DocumentsToRead(start, limit);
    }

    // The indexes stay good while rows are only added below them. Should anything else change the
    // tree's rows meanwhile (a filter, the pool cleared), the rows still waiting are left alone.
    bool kept = true;
    bool filling = false;
    const auto changed = [&kept, &filling] { kept = kept && filling; };
    const QMetaObject::Connection connections[] = {
        connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, changed),
        connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, changed),
        connect(m_model, &QAbstractItemModel::rowsAboutToBeMoved, this, changed),
        connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, changed),
        connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, changed),
    };
    // Work on the tree runs on the GUI thread while the worker waits.
    const auto onTree = [this, &kept, &filling](const std::function<void()>& call) {
        ZEVO::Controls::RunOnGuiThread(this, [&kept, &filling, &call] {
            if (!kept)
                return;
            filling = true;
            call();
            filling = false;
        });
    };
    ZEVO::Graphics::CProgressDialog dialog(QString::fromStdString(LoadingTitle), window());
    ZEVO::Graphics::CProgressDialog::JobList jobs;
    if (!work.m_listed) {
        // In slices of a twentieth of a second, the window repainting between them.
        jobs.emplace_back(
            [&] {
                while (kept && !work.m_listed)
                    onTree([&] {
                        const auto pause = PauseView();
                        QElapsedTimer slice;
                        slice.start();
                        work.m_listed = ListRows(work, limit, [&slice] { return slice.elapsed() >= 50; });
                        if (work.m_listed)
                            group(work.m_waiting);
                    });
            },
            ListingLabel);
    }
    // The rows of the documents read are added in batches, a fifth of the tree's delay apart at
    // the most: a hand-over to the GUI thread for each document would cost more than reading a
    // short recording. Only the worker touches the batch until the dialog has ended.
    std::vector<const std::vector<WaitingRecording>*> read;
    std::vector<const std::vector<WaitingRecording>*> headerTaken;
    QElapsedTimer sinceFilled;
    sinceFilled.start();
    const auto fillRead = [&] {
        if (read.empty())
            return;
        // Rows added below rows not yet expanded: the view has nothing to lay out again.
        onTree([&] {
            for (const std::vector<WaitingRecording>* rows : read)
                FillWaiting(*rows, limit);
        });
        read.clear();
        sinceFilled.restart();
    };
    for (ZEVO::CECGDocument* document : toRead) {
        jobs.emplace_back(
            [&, document] {
                // A document below start whose recordings the listing did not reach stays unread.
                const auto rows = rowsOf.find(document);
                if (rows == rowsOf.end())
                    return;
                const ZEVO::Core::FileStamp stamp = document->m_fileStamp;
                document->LoadECGs();
                // A load that took the header the file has now: its rows may stand elsewhere.
                if (!document->m_fileStamp.IsSameState(stamp))
                    headerTaken.push_back(&rows->second);
                read.push_back(&rows->second);
                if (sinceFilled.elapsed() >= m_progressDelayMs / 5)
                    fillRead();
            },
            document->m_path);
    }
    bool expanded = false;
    // The rows are expanded in slices, row after row in the order they show, the window repainting
    // between two: each row expanded is laid out at once, below the rows laid out before it.
    jobs.emplace_back(
        [&] {
            fillRead();
            std::vector<std::pair<QModelIndex, int>> pending{{start, 0}};
            onTree([&] {
                dialog.repaint();
                executeDelayedItemsLayout();
            });
            while (kept && !expanded)
                onTree([&] { expanded = ExpandSlice(pending, limit); });
        },
        ExpandingLabel);
    dialog.SetFailureHandler([this](const ZEVO::Graphics::CProgressDialog::Failure& failure) {
        Warn("Cannot show the rows of " + failure.label + ": " + failure.message);
    });
    dialog.SetJOB(jobs);
    dialog.DoModal();
    // After Cancel, the documents read since the last batch.
    fillRead();
    // After Cancel the rows read so far are expanded; the others stay closed, to be read when
    // opened. The dialog has gone: the window repaints between two slices, and takes no input
    // before the last.
    if (kept && !expanded) {
        executeDelayedItemsLayout();
        std::vector<std::pair<QModelIndex, int>> pending{{start, 0}};
        while (kept && !ExpandSlice(pending, limit))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    for (const QMetaObject::Connection& connection : connections)
        disconnect(connection);
    if (kept)
        for (const std::vector<WaitingRecording>* rows : headerTaken)
            if (!rows->empty())
                FollowHeaderLater(rows->front().m_row);
}

bool CFDATreeListCtrl::OpenRowsInPlace(const QModelIndex& start, int limit)
{
    // The closed rows, in the order they show, found by the tree's own record of its open rows:
    // asking the view of each of a million rows would cost as much as laying them out. The rows
    // below recordings not filled yet are filled on the way, where they are few and their
    // documents read; grouping rows not filled yet are left to the listing (the rows of a study
    // just opened, listed under the progress dialog).
    std::vector<QModelIndex> closed;
    std::size_t filled = 0;
    std::vector<std::pair<QModelIndex, int>> pending{{start, 0}};
    while (!pending.empty() && closed.size() <= RowsOpenedInPlace) {
        const auto [row, depth] = pending.back();
        pending.pop_back();
        if (!m_model->IsFilled(row)) {
            const ItemStruct* item = m_model->RowDescriptor(row);
            if (IsGroupingKind(m_model->Kind(row)) || (item != nullptr && item->NeedsLoad())
                || ++filled > RowsOpenedInPlace)
                return false;
            Fill(row);
        }
        if (!m_model->IsFilled(row) || !m_model->hasChildren(row))
            continue;
        if (!m_model->IsOpened(row))
            closed.push_back(row);
        if (depth == limit)
            continue;
        if (m_model->Kind(row) == AnnotationSetRow) {
            if (m_model->AllAnnotationsOpened(row))
                continue;
            m_model->ForEachAnnotationParent(row, [&](const QModelIndex& annotation, const auto*) {
                int level = depth + 1;
                for (QModelIndex above = annotation.parent(); above.isValid() && above != row; above = above.parent())
                    ++level;
                if (!m_model->IsOpened(annotation))
                    closed.push_back(annotation);
                return level < limit;
            });
            continue;
        }
        for (int i = m_model->rowCount(row) - 1; i >= 0; --i) {
            const QModelIndex child = m_model->index(i, 0, row);
            if (m_model->Kind(child) != AnnotationRow)
                pending.emplace_back(child, depth + 1);
        }
    }
    if (closed.size() > RowsOpenedInPlace)
        return false;
    // The last first: a row below a closed one is only noted as open, and the top row of each
    // closed subtree then lays out its rows, open ones with them, in one go.
    for (auto row = closed.rbegin(); row != closed.rend(); ++row)
        expand(*row);
    return true;
}

void CFDATreeListCtrl::ExpandFilled(const QModelIndex& start, int limit)
{
    // Every filled row that holds rows is expanded while the layout waits, so the view lays the
    // subtree out once.
    std::vector<std::pair<QModelIndex, int>> pending{{start, 0}};
    ExpandRows(pending, limit, {});
}

bool CFDATreeListCtrl::ExpandSlice(std::vector<std::pair<QModelIndex, int>>& pending, int limit)
{
    // Laid out row by row: the rows that follow the one expanded are those not expanded yet, few
    // beside the whole tree, so that making room for its rows moves little. Redrawing waits for
    // the slice's end.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    QElapsedTimer slice;
    slice.start();
    const bool done = ExpandRows(pending, limit, [&slice, this] { return slice.elapsed() >= m_expandSliceMs; });
    setUpdatesEnabled(updates);
    return done;
}

bool CFDATreeListCtrl::ExpandRows(std::vector<std::pair<QModelIndex, int>>& pending, int limit,
                                  const std::function<bool()>& enough)
{
    // The rows go in the order they show, each before the rows below it. Rows that never hold rows
    // are passed over: the view keeps no record of them; so are rows left unfilled (recordings
    // whose reading was stopped), which would be read here if expanded. The indexes below a row
    // are taken once it is expanded: filling moved rows among their siblings.
    for (bool first = true; !pending.empty(); first = false) {
        if (!first && enough && enough())
            return false;
        const auto [row, depth] = pending.back();
        pending.pop_back();
        if (!m_model->IsFilled(row) || !m_model->hasChildren(row))
            continue;
        if (!isExpanded(row))
            expand(row);
        if (depth == limit)
            continue;
        for (int i = m_model->rowCount(row) - 1; i >= 0; --i) {
            const QModelIndex child = m_model->index(i, 0, row);
            if (m_model->hasChildren(child))
                pending.emplace_back(child, depth + 1);
        }
    }
    return true;
}

void CFDATreeListCtrl::keyPressEvent(QKeyEvent* event)
{
    // "*" expands the current row's whole subtree as "Expand All" does: filled and laid out once.
    if (event->key() == Qt::Key_Asterisk && currentIndex().isValid()) {
        ExpandToDepth(currentIndex(), 999);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CFDATreeListCtrl::SendSelection()
{
    if (m_bEcho)
        return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        try {
            SendNullData("OnUnselect");
        } catch (const std::exception& error) {
            Warn(std::string("Cannot send that nothing is selected: ") + error.what());
        }
        return;
    }
    const QModelIndex row = selected.front();
    const auto found = m_model->Descriptor(row);
    if (!found)
        return;
    const ItemStruct& item = *found;
    const int kind = item.GetKind();
    // The selection loads a recording not loaded yet, which may take the header its file has now.
    const bool notLoaded = item.NeedsLoad();
    const std::shared_ptr<void> followHeader(nullptr, [this, &item, &row, notLoaded](void*) {
        if (notLoaded && !item.NeedsLoad())
            FollowHeaderLater(row);
    });
    try {
        auto fillGroup = [&](ZEVO::Framework::CMultiDocSelectedItem& out) {
            out.m_label = WithoutPrefix(kind, m_model->Text(row));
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
                    out.m_iAnnotationIndex = m_model->AnnotationPosition(row);
                SendData("OnSelectAnnotation", out);
            }
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& error) {
        Warn("Cannot send the selection of " + m_model->Text(row) + ": " + error.what());
        // The pages still show the recording selected before: they hear why this one is missing.
        if (const ZEVO::CECGDocument* document = item.GetDocument(); document != nullptr && !IsGroupingKind(kind)) {
            try {
                SendData("OnSelectNotLoaded", ZEVO::Framework::CLoadFailureItem{document->m_path, error.what()});
            } catch (const std::exception& failure) {
                Warn(std::string("Cannot send that the selection is not loaded: ") + failure.what());
            }
        }
    }
}

void CFDATreeListCtrl::SelectRowSilently(const QModelIndex& row)
{
    const bool echo = std::exchange(m_bEcho, true);
    if (!row.isValid())
        clearSelection();
    else
        setCurrentIndex(row);
    m_bEcho = echo;
}

void CFDATreeListCtrl::Unselect()
{
    if (selectionModel()->hasSelection())
        SelectRowSilently(QModelIndex());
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
    SelectRowSilently(m_model->Root());
}

void CFDATreeListCtrl::SelectTrial(ZEVO::Framework::CTrialCodeItem& item)
{
    Unselect();
    if (item.m_documents.empty() || item.m_documents.front() == nullptr)
        return;
    if (const QModelIndex row = FindChild(m_model->Root(), ItemStruct(Trial, item.m_documents.front()));
        row.isValid())
        SelectRowSilently(row);
}

void CFDATreeListCtrl::SelectTimeSession(ZEVO::Framework::CTimeSessionItem& item)
{
    Unselect();
    if (item.m_pDocument == nullptr)
        return;
    if (const QModelIndex row = FindRecordingRow(item.m_pDocument, static_cast<int>(item.m_iSeriesIndex));
        row.isValid())
        SelectRowSilently(row);
}

void CFDATreeListCtrl::SelectDerivedTimeSession(ZEVO::Framework::CDerivedTimeSessionItem& item)
{
    Unselect();
    if (item.m_pDocument == nullptr)
        return;
    const int series = static_cast<int>(item.m_iSeriesIndex);
    const QModelIndex recording = FindRecordingRow(item.m_pDocument, series);
    if (!recording.isValid())
        return;
    ExpandRow(recording);
    const ItemStruct wanted(DerivedSeries, item.m_pDocument, series, ItemStruct::None,
                            static_cast<int>(item.m_iDerivedIndex));
    if (const QModelIndex row = FindChild(recording, wanted); row.isValid())
        SelectRowSilently(row);
}

QModelIndex CFDATreeListCtrl::FindRecordingRow(ZEVO::CECGDocument* document, int seriesIndex)
{
    QModelIndex parent = m_model->Root();
    for (int kind : {Trial, Site, Subject, Visit}) {
        parent = FindChild(parent, ItemStruct(kind, document));
        if (!parent.isValid())
            return QModelIndex();
        ExpandRow(parent);
    }
    return FindChild(parent, ItemStruct(TimeSession, document, seriesIndex));
}

QModelIndex CFDATreeListCtrl::FindChild(const QModelIndex& parent, const ItemStruct& wanted) const
{
    if (!parent.isValid())
        return QModelIndex();
    // Recording rows are told apart by their descriptor (two recordings may share a caption);
    // grouping rows by their caption.
    const bool byDescriptor = wanted.GetKind() >= TimeSession && wanted.GetKind() <= AnnotationRow;
    const std::string body = byDescriptor ? std::string() : wanted.GetCaption();
    // Only rows down to the recordings are searched: a set's many annotations never are.
    if (m_model->Kind(parent) == AnnotationSetRow || m_model->Kind(parent) == AnnotationRow)
        return QModelIndex();
    const int count = m_model->rowCount(parent);
    for (int i = 0; i < count; ++i) {
        const QModelIndex child = m_model->index(i, 0, parent);
        const ItemStruct* descriptor = m_model->RowDescriptor(child);
        if (descriptor == nullptr)
            continue;
        if (byDescriptor ? *descriptor == wanted
                         : WithoutPrefix(descriptor->GetKind(), m_model->Text(child)) == body)
            return child;
    }
    return QModelIndex();
}

void CFDATreeListCtrl::Rebuild(const std::vector<ZEVO::CECGDocument*>& documents, bool filtered)
{
    Clear();
    for (ZEVO::CECGDocument* document : documents)
        if (document != nullptr)
            AddDocument(document->m_path, document);
    m_model->SetText(m_model->Root(), filtered ? "Examinations (FILTERED)" : "Examinations");
}

void CFDATreeListCtrl::DropRecordingRows(const ZEVO::CECGDocument* document)
{
    // Taking rows away is no selection of the user's: nothing is sent.
    const bool echo = std::exchange(m_bEcho, true);
    std::vector<QModelIndex> pending{m_model->Root()};
    while (!pending.empty()) {
        const QModelIndex row = pending.back();
        pending.pop_back();
        if (m_model->Kind(row) == TimeSession) {
            const ItemStruct* item = m_model->RowDescriptor(row);
            if (item != nullptr && item->GetDocument() == document && m_model->IsFilled(row)) {
                collapse(row);
                m_model->RemoveChildren(row);
            }
            continue;
        }
        for (int i = 0; i < m_model->rowCount(row); ++i)
            pending.push_back(m_model->index(i, 0, row));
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
    m_forgottenConnection =
        pool->DocumentForgotten.connect([this](const std::string&, ZEVO::CECGDocument* document) {
            ZEVO::Controls::RunOnGuiThread(this, [this, document] { OnDocumentForgotten(document); });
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
    if (name == "StartOfParsingInputFiles")
        KeepViewBeforeLoad();
    if (name == "EndOfParsingInputFiles") {
        const std::optional<ViewBeforeLoad> before = std::exchange(m_viewBeforeLoad, std::nullopt);
        if (before && before->m_emptied && ShowsDocumentsBeforeLoad(*before)) {
            ShowViewBeforeLoad(*before);
        } else {
            const QModelIndex root = m_model->Root();
            if (m_model->rowCount(root) > 0)
                setCurrentIndex(m_model->index(0, 0, root));
        }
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
        ExpandToDepth(m_model->Root(), depth);
    }
}

void CFDATreeListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex row = indexAt(event->pos());
    if (!row.isValid())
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

std::string CFDATreeListCtrl::RowKey::Text() const
{
    if (m_kind == AnnotationRow || m_kind < 0)
        return "a" + std::to_string(m_position);
    if (m_kind < TimeSession)
        return std::to_string(m_kind) + ":" + m_text;
    return std::to_string(m_kind) + ":" + std::to_string(reinterpret_cast<std::uintptr_t>(m_document)) + ":"
        + std::to_string(m_series) + ":" + std::to_string(m_derived) + ":" + std::to_string(m_set);
}

CFDATreeListCtrl::RowKey CFDATreeListCtrl::KeyOf(const QModelIndex& row) const
{
    RowKey key;
    key.m_kind = m_model->Kind(row);
    const ItemStruct* item = m_model->RowDescriptor(row);
    if (item == nullptr || key.m_kind == AnnotationRow) {
        key.m_kind = item == nullptr && key.m_kind != AnnotationRow ? -1 : AnnotationRow;
        key.m_position = row.row();
    } else if (key.m_kind < TimeSession) {
        key.m_text = m_model->Text(row);
    } else {
        key.m_document = item->GetDocument();
        key.m_series = item->GetSeriesIndex();
        key.m_derived = item->GetDerivedIndex();
        key.m_set = item->GetAnnotationSetIndex();
    }
    return key;
}

void CFDATreeListCtrl::KeepViewBeforeLoad()
{
    // Noted at every load's start, of a study of thousands of recordings with every row open too:
    // the tree's own record of its open rows is read, and texts are made only for grouping rows.
    ViewBeforeLoad view;
    const auto* pool = GetProperty<ZEVO::PluginSystem::CDocumentPool*>("DocumentPool");
    view.m_documents.reserve(m_documentSet.size());
    std::unordered_set<const ZEVO::CECGDocument*> held;
    held.reserve(m_documentSet.size());
    for (const auto& [path, entry] : *pool)
        if (entry.document && m_documentSet.count(entry.document.get()) != 0 && held.insert(entry.document.get()).second)
            view.m_documents.push_back(entry.document);
    // Only rows opened lead to rows opened: the walk never goes below a closed row.
    view.m_open.emplace_back();
    std::vector<std::pair<QModelIndex, int>> pending{{m_model->Root(), 0}};
    while (!pending.empty()) {
        const auto [row, entry] = pending.back();
        pending.pop_back();
        if (m_model->Kind(row) == AnnotationSetRow) {
            view.m_open[static_cast<std::size_t>(entry)].m_annotations = m_model->OpenedAnnotations(row);
            continue;
        }
        if (!m_model->MayHaveOpenedChildren(row))
            continue;
        const int count = m_model->rowCount(row);
        for (int i = 0; i < count; ++i) {
            const QModelIndex child = m_model->index(i, 0, row);
            if (!m_model->IsOpened(child))
                continue;
            pending.emplace_back(child, static_cast<int>(view.m_open.size()));
            view.m_open.push_back(OpenRow{entry, KeyOf(child), {}});
        }
    }
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        for (QModelIndex row = selected.front(); row.isValid(); row = row.parent())
            view.m_current.insert(view.m_current.begin(), KeyOf(row));
    view.m_scroll = verticalScrollBar()->value();
    m_viewBeforeLoad = std::move(view);
}

bool CFDATreeListCtrl::ShowsDocumentsBeforeLoad(const ViewBeforeLoad& view) const
{
    if (view.m_documents.empty() || view.m_documents.size() != m_documentSet.size())
        return false;
    // Held documents still alive are the very objects: none of them can have been freed and its
    // place taken by a document of the load.
    return std::all_of(view.m_documents.begin(), view.m_documents.end(),
                       [this](const std::weak_ptr<ZEVO::CECGDocument>& held) {
                           const std::shared_ptr<ZEVO::CECGDocument> document = held.lock();
                           return document && m_documentSet.count(document.get()) != 0;
                       });
}

void CFDATreeListCtrl::ShowViewBeforeLoad(const ViewBeforeLoad& view)
{
    // The open rows under each open row, by the key of their row.
    std::map<std::pair<int, std::string>, int> below;
    for (std::size_t i = 1; i < view.m_open.size(); ++i)
        below.emplace(std::make_pair(view.m_open[i].m_parent, view.m_open[i].m_key.Text()), static_cast<int>(i));
    // The rows opened are filled first, then opened, the view laid out once (ExpandToDepth).
    const bool expanding = std::exchange(m_bExpanding, true);
    {
        const auto pause = PauseView();
        for (const bool opening : {false, true}) {
            std::vector<std::pair<QModelIndex, int>> pending{{m_model->Root(), 0}};
            while (!pending.empty()) {
                const auto [row, entry] = pending.back();
                pending.pop_back();
                if (!opening)
                    Fill(row);
                else if (!isExpanded(row))
                    expand(row);
                const QSet<const StudyTreeModel::AnnotationNode*>& opened =
                    view.m_open[static_cast<std::size_t>(entry)].m_annotations;
                if (opening && !opened.isEmpty())
                    // Only annotations of the set's own walk are compared, never read: a document
                    // loaded again meanwhile holds other ones.
                    m_model->ForEachAnnotationParent(
                        row, [this, &opened](const QModelIndex& annotation, const StudyTreeModel::AnnotationNode* node) {
                            if (!opened.contains(node))
                                return false;
                            if (!isExpanded(annotation))
                                expand(annotation);
                            return true;
                        });
                const auto first = below.lower_bound(std::make_pair(entry, std::string()));
                if (first == below.end() || first->first.first != entry)
                    continue;
                const int count = m_model->rowCount(row);
                for (int i = 0; i < count; ++i) {
                    const QModelIndex child = m_model->index(i, 0, row);
                    if (const auto found = below.find(std::make_pair(entry, KeyOf(child).Text())); found != below.end())
                        pending.emplace_back(child, found->second);
                }
            }
        }
    }
    m_bExpanding = expanding;
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(view.m_scroll);
    ScheduleFit();
    // The row selected then is selected again, and said, so that the pages show it again.
    QModelIndex row;
    for (const RowKey& key : view.m_current) {
        const QModelIndex parent = row;
        row = QModelIndex();
        for (int i = 0; i < m_model->rowCount(parent); ++i)
            if (const QModelIndex child = m_model->index(i, 0, parent); KeyOf(child) == key) {
                row = child;
                break;
            }
        if (!row.isValid())
            break;
    }
    if (row.isValid())
        setCurrentIndex(row);
    else if (view.m_current.empty())
        Unselect();
}

void CFDATreeListCtrl::FollowHeaderLater(const QModelIndex& recordingRow)
{
    // Only a row to move is held: the model updates each index held at every row inserted.
    if (recordingRow.isValid()) {
        if (StandsWhereItsHeaderPutsIt(recordingRow))
            return;
        m_headerChecks.emplace_back(recordingRow);
    }
    if (std::exchange(m_bHeaderChecksQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bHeaderChecksQueued = false;
            FollowHeaders();
        },
        Qt::QueuedConnection);
}

void CFDATreeListCtrl::FollowHeaders()
{
    // The rows move only between two fills or expansions, which hold plain indexes; the end of
    // an expansion calls again.
    if (m_bExpanding || m_bFilling)
        return;
    const std::vector<QPersistentModelIndex> rows = std::exchange(m_headerChecks, {});
    for (const QPersistentModelIndex& row : rows) {
        const ItemStruct* item = row.isValid() ? m_model->RowDescriptor(row) : nullptr;
        ZEVO::CECGDocument* document = item != nullptr ? item->GetDocument() : nullptr;
        if (document == nullptr || m_documentSet.count(document) == 0 || StandsWhereItsHeaderPutsIt(row))
            continue;
        // The recording selected, whichever of its rows it was, stays selected.
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        const ItemStruct* shown = selected.isEmpty() ? nullptr : m_model->RowDescriptor(selected.front());
        const bool wasSelected = shown != nullptr && shown->GetKind() >= TimeSession && shown->GetDocument() == document;
        const int series = wasSelected ? shown->GetSeriesIndex() : 0;
        RemoveDocument(document);
        AddDocument(document->m_path, document);
        if (!wasSelected)
            continue;
        if (const QModelIndex moved = FindRecordingRow(document, series); moved.isValid()) {
            SelectRowSilently(moved);
            scrollTo(moved);
        }
    }
}

bool CFDATreeListCtrl::StandsWhereItsHeaderPutsIt(const QModelIndex& recordingRow) const
{
    QModelIndex recording = recordingRow;
    while (recording.isValid() && m_model->Kind(recording) != TimeSession)
        recording = recording.parent();
    const ItemStruct* item = recording.isValid() ? m_model->RowDescriptor(recording) : nullptr;
    if (item == nullptr)
        return true;
    ZEVO::CECGDocument* document = item->GetDocument();
    try {
        if (m_model->Text(recording) != RowText(ItemStruct(TimeSession, document, item->GetSeriesIndex())))
            return false;
        const QModelIndex visit = recording.parent();
        int recordings = 0;
        for (int i = 0; i < m_model->rowCount(visit); ++i) {
            const ItemStruct* sibling = m_model->RowDescriptor(m_model->index(i, 0, visit));
            if (sibling != nullptr && sibling->GetKind() == TimeSession && sibling->GetDocument() == document)
                ++recordings;
        }
        if (recordings != document->m_expectedECGs)
            return false;
        for (QModelIndex group = visit; group.isValid() && m_model->Kind(group) != Root; group = group.parent()) {
            const int kind = m_model->Kind(group);
            if (WithoutPrefix(kind, m_model->Text(group)) != ItemStruct(kind, document).GetCaption())
                return false;
        }
    } catch (const std::exception&) {
        // A header whose captions cannot be made leaves the rows where they are.
    }
    return true;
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
