#pragma once

#include "lib-mostrel/CModule.h"
#include "pages/Fenwary/ItemStruct.h"
#include "pages/Fenwary/StudyTreeModel.h"

#include <boost/signals2/connection.hpp>

#include <QTreeView>

#include <QPersistentModelIndex>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QContextMenuEvent;
class QElapsedTimer;
class QKeyEvent;
class QResizeEvent;

namespace ZEVO::Framework {
class CAnnotationItem;
class CAnnotationSetItem;
class CDerivedTimeSessionItem;
class CRootItem;
class CSiteItem;
class CSubjectItem;
class CTimeSessionItem;
class CTrialCodeItem;
class CVisitItem;
} // namespace ZEVO::Framework

namespace ZEVO::Fenwary {

// The study tree: every document of the document pool under the root "Examinations", grouped by
// trial, site, subject and visit, with its recordings, derived series, annotation sets and
// annotations. Rows below a trial are filled when first expanded; an annotation set's rows are
// its own annotations, every one within reach at once, made by the view only as it paints them
// (StudyTreeModel). Selecting a row sends the selection message of its level on the bus;
// selection messages from others move the tree's selection without echoing them. The control is the bus module "TREECTRL"; its owner registers
// it, and unregisters it before destroying it.
class CFDATreeListCtrl : public QTreeView, public ZEVO::Framework::CModule
{
public:
    CFDATreeListCtrl();
    ~CFDATreeListCtrl() override;

    // Sets the control up inside parent at rect and shows the empty tree.
    virtual bool Create(const QRect& rect, QWidget* parent);
    // Moves the control to (0, 0) with that size, once created.
    virtual void Resize(int width, int height);
    // Adds a document under its trial row; a document already in the tree is ignored.
    virtual void AddDocument(std::string path, ZEVO::CECGDocument* document);
    // Takes the document's rows away, and each row above them that groups no other document;
    // the other rows stay as they are, opened or closed. The last document leaves the empty tree.
    void RemoveDocument(const ZEVO::CECGDocument* document);
    // The root with the placeholder "No document loaded" under it.
    virtual void Clear();
    virtual void Unselect();
    virtual void SelectAnnotation(ZEVO::Framework::CAnnotationItem& item);
    virtual void SelectAnnotationSet(ZEVO::Framework::CAnnotationSetItem& item);
    virtual void SelectDerivedTimeSession(ZEVO::Framework::CDerivedTimeSessionItem& item);
    virtual void SelectTimeSession(ZEVO::Framework::CTimeSessionItem& item);
    virtual void SelectVisit(ZEVO::Framework::CVisitItem& item);
    virtual void SelectSubject(ZEVO::Framework::CSubjectItem& item);
    virtual void SelectSite(ZEVO::Framework::CSiteItem& item);
    virtual void SelectTrial(ZEVO::Framework::CTrialCodeItem& item);
    virtual void SelectRoot(ZEVO::Framework::CRootItem& item);

    void OnRegister() override;
    void OnUnRegister() override {}
    void OnData(const char* sender, const char* dataName, boost::any* payload) override;
    void OnAskData(const char*, boost::any&) override {}
    void OnDataSent(const char*) override {}
    void OnSaveState(std::ostream*) override {}
    void OnLoadState(std::istream*, long) override {}

    // Expands row and the rows below it down to limit levels (row itself is level 0). Once the
    // work has taken longer than the progress delay, the progress dialog shows until it ends: the
    // rest of the listing, the documents still to read (one job a document), the expansion and
    // the view's layout; after Cancel the recordings not read stay closed.
    void ExpandToDepth(const QModelIndex& row, int limit);
    // Milliseconds an expansion reads recordings before the progress dialog takes over (0: the
    // dialog reads them all).
    void SetProgressDelay(int milliseconds) { m_progressDelayMs = milliseconds; }
    // Milliseconds the progress dialog expands rows before the window repaints (0: a row at a time).
    void SetExpandSlice(int milliseconds) { m_expandSliceMs = milliseconds; }
    // Siblings run in descending caption order while false (once the page has made the window).
    void SetSortAscending(bool ascending) { m_bSortAscending = ascending; }
    bool IsCreated() const { return m_bCreated; }
    // The root row "Examinations".
    QModelIndex RootIndex() const;
    // The descriptor of a row; empty for an index of no row.
    std::optional<ItemStruct> GetItemStruct(const QModelIndex& row) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void verticalScrollbarValueChanged(int value) override;

private:
    // A recording row within reach of an expansion whose document's ECGs must be read first.
    struct WaitingRecording
    {
        QModelIndex m_row;
        int m_depth = 0;
        ZEVO::CECGDocument* m_document = nullptr;
    };
    // An expansion's rows still to fill (with their depths) and its recordings waiting to be read.
    struct ExpandWork
    {
        std::vector<std::pair<QModelIndex, int>> m_pending;
        std::vector<WaitingRecording> m_waiting;
        bool m_listed = false;
    };

    QModelIndex InsertOrMerge(const ItemStruct& item, const QModelIndex& parent);
    // The pool forgot the document of a file opened again (-k, the file changed since); the file's
    // new document comes right after, when it can be read.
    void OnDocumentForgotten(const ZEVO::CECGDocument* document);
    // The rows of the document's recordings stay where they are, closed and emptied, waiting for
    // the recordings of the file's new document until it comes or the window's events run: the
    // tree is not laid out again for one file. The current row or the selection below a recording
    // row moves up to it. False, changing nothing, where taking the rows away would also take a
    // grouping row.
    bool KeepRecordingRows(const ZEVO::CECGDocument* document);
    // The kept row of the recording's file under parent that the recording takes over, standing
    // where the recording would go; where there is none, the file's kept rows under parent are
    // taken away.
    QModelIndex ClaimKeptRow(const ItemStruct& item, const QModelIndex& parent);
    void DropKeptRows();
    void InsertChildrenFor(const QModelIndex& row, const ItemStruct& item);
    void Fill(const QModelIndex& row);
    void FillRecording(const QModelIndex& row, const ItemStruct& item);
    void FillAnnotations(const QModelIndex& row, const ItemStruct& item);
    void OnExpanded(const QModelIndex& row);
    // Sizes the column to the widest row text in the pane.
    void FitColumn();
    // Fits the column once the current burst of expansions and insertions is over.
    void ScheduleFit();
    void ExpandRow(const QModelIndex& row);
    // Redrawing off, the layout delayed and the wait cursor shown until the answer goes.
    std::shared_ptr<void> PauseView();
    // Fills the pending rows and the rows below them down to limit, until enough (when given) says
    // so; true once all are filled. Until the listing is done (m_listed), recordings whose
    // documents are not read go to the waiting list instead.
    bool ListRows(ExpandWork& work, int limit, const std::function<bool()>& enough);
    // Fills the rows of recordings read since they were listed.
    void FillWaiting(const std::vector<WaitingRecording>& rows, int limit);
    // The documents below start, down to limit, that must be read to list their recordings' rows.
    std::vector<ZEVO::CECGDocument*> DocumentsToRead(const QModelIndex& start, int limit) const;
    // Ends an expansion with rows still to list or recordings to read: what the progress delay
    // leaves time for here, the rest in the progress dialog (the rest of the listing, the reading
    // of the documents not read, then the expansion itself). After Cancel the rows read are
    // expanded, the others stay closed.
    void ExpandWithProgress(const QModelIndex& start, int limit, ExpandWork& work, const QElapsedTimer& clock);
    // Fills and opens the rows below start down to limit where few are not filled or not open and
    // the documents of those are read (after a file opened again, say), each subtree laid out
    // where it stands beside the rows laid out already; false, opening nothing, where they are
    // many or a document is not read yet.
    bool OpenRowsInPlace(const QModelIndex& start, int limit);
    // Expands the filled rows below start down to limit while the layout waits: the view lays
    // them out once, for a subtree of many rows in one long stretch.
    void ExpandFilled(const QModelIndex& start, int limit);
    // Expands the pending rows and the filled rows below them down to limit, in the order they show,
    // for the expansion's slice at most; call with the layout done. True once all are expanded.
    bool ExpandSlice(std::vector<std::pair<QModelIndex, int>>& pending, int limit);
    // Expands the pending rows and the filled rows below them down to limit, at least one, until
    // enough (when given) says so; true once all are expanded.
    bool ExpandRows(std::vector<std::pair<QModelIndex, int>>& pending, int limit, const std::function<bool()>& enough);
    void SendSelection();
    void SelectRowSilently(const QModelIndex& row);
    void Rebuild(const std::vector<ZEVO::CECGDocument*>& documents, bool filtered);
    // The rows below the document's recordings (derived series, annotation sets, annotations)
    // lead into what the pool unloaded: they go, and come back when their recording is expanded.
    void DropRecordingRows(const ZEVO::CECGDocument* document);
    // The row among its siblings: a grouping row by its text, a recording's rows by their
    // descriptor (two recordings may share a text), an annotation by its place.
    struct RowKey
    {
        int m_kind = 0;
        // Grouping rows only.
        std::string m_text;
        const void* m_document = nullptr;
        int m_series = 0;
        int m_derived = 0;
        int m_set = 0;
        // Annotations only.
        int m_position = 0;

        bool operator==(const RowKey&) const = default;
        // The key as one text, for looking it up.
        std::string Text() const;
    };
    RowKey KeyOf(const QModelIndex& row) const;
    // An open row, after the row it stands under.
    struct OpenRow
    {
        // Its place in the list of the row it stands under; -1 for the root's.
        int m_parent = -1;
        RowKey m_key;
        // A set row's open annotation rows, by annotation (shared with the tree's own record, not
        // copied).
        QSet<const StudyTreeModel::AnnotationNode*> m_annotations;
    };
    // What the tree showed when a load began: its documents, the rows opened and the row selected.
    // A load given up puts the very same documents back (Load State, a Cancel before the pages
    // took their records): the tree then shows them as they were, not as a new study.
    struct ViewBeforeLoad
    {
        std::vector<std::weak_ptr<ZEVO::CECGDocument>> m_documents;
        // The root's first; a row only below an open row.
        std::vector<OpenRow> m_open;
        // Keys from the root's child down to the selected row; empty for none.
        std::vector<RowKey> m_current;
        int m_scroll = 0;
        // The tree was emptied since.
        bool m_emptied = false;
    };
    void KeepViewBeforeLoad();
    // True when the tree shows the very documents it showed as the load began, and did so again.
    bool ShowsDocumentsBeforeLoad(const ViewBeforeLoad& view) const;
    void ShowViewBeforeLoad(const ViewBeforeLoad& view);
    // A recording whose load took the header its file has now (a visit code given since) is
    // moved to the rows that header puts it under, the selection staying on it: checked once the
    // tree is not busy filling or expanding.
    void FollowHeaderLater(const QModelIndex& recordingRow);
    void FollowHeaders();
    // Whether the rows above the recording row, and the row's own text, are those its document's
    // header gives now.
    bool StandsWhereItsHeaderPutsIt(const QModelIndex& recordingRow) const;
    QModelIndex FindChild(const QModelIndex& parent, const ItemStruct& wanted) const;
    QModelIndex FindRecordingRow(ZEVO::CECGDocument* document, int seriesIndex);
    void Warn(const std::string& text);

    StudyTreeModel* m_model = nullptr; // a child object of the control
    std::vector<ZEVO::CECGDocument*> m_documents;
    std::unordered_set<ZEVO::CECGDocument*> m_documentSet;
    bool m_bCreated = false;
    bool m_bSortAscending = true;
    bool m_bEcho = false;
    bool m_bFilling = false;
    // True while a whole subtree is expanded at once.
    bool m_bExpanding = false;
    int m_contentWidth = 0; // pixels the widest row's text wants, measured by FitColumn
    bool m_bFitPending = false;
    int m_progressDelayMs = 150;
    // A slice of an expansion under the progress dialog, between two repaints of the window. The
    // worker hands the next slice over as soon as one ends, so that the window's event loop may
    // run two back to back before its timers and input; and now and then one row alone takes some
    // 100 ms (the view's list of laid out rows, a million at 10,000 recordings, growing): short
    // slices keep such a stretch well under a quarter of a second.
    int m_expandSliceMs = 20;
    std::optional<ViewBeforeLoad> m_viewBeforeLoad;
    std::vector<QPersistentModelIndex> m_headerChecks;
    // Recording rows of a document that went, waiting for the new document of its file
    // (KeepRecordingRows).
    struct KeptRow
    {
        QPersistentModelIndex m_row;
        std::string m_path;
    };
    std::vector<KeptRow> m_keptRows;
    bool m_bHeaderChecksQueued = false;
    boost::signals2::scoped_connection m_openedConnection;
    boost::signals2::scoped_connection m_clearedConnection;
    boost::signals2::scoped_connection m_unloadedConnection;
    boost::signals2::scoped_connection m_forgottenConnection;
};

} // namespace ZEVO::Fenwary
