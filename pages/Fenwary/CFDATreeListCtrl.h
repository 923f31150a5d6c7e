#pragma once

#include "lib-mostrel/CModule.h"
#include "pages/Fenwary/ItemStruct.h"

#include <boost/signals2/connection.hpp>

#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QContextMenuEvent;
class QResizeEvent;
class QTreeWidgetItem;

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
// annotations. Rows below a trial are filled when first expanded. Selecting a row sends the
// selection message of its level on the bus; selection messages from others move the tree's
// selection without echoing them. The control is the bus module "TREECTRL"; its owner registers
// it, and unregisters it before destroying it.
class CFDATreeListCtrl : public QTreeWidget, public ZEVO::Framework::CModule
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

    // Expands row and the rows below it down to limit levels (row itself is level 0).
    void ExpandToDepth(QTreeWidgetItem* row, int limit);
    // Siblings run in descending caption order while false (once the page has made the window).
    void SetSortAscending(bool ascending) { m_bSortAscending = ascending; }
    bool IsCreated() const { return m_bCreated; }
    // The descriptor of a row; null for a row not made by this control.
    const ItemStruct* GetItemStruct(const QTreeWidgetItem* row) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void verticalScrollbarValueChanged(int value) override;

private:
    // A row of the descriptor, not yet in the tree.
    QTreeWidgetItem* MakeRow(const ItemStruct& item);
    QTreeWidgetItem* InsertRow(const ItemStruct& item, QTreeWidgetItem* parent, int position);
    QTreeWidgetItem* InsertOrMerge(const ItemStruct& item, QTreeWidgetItem* parent);
    void InsertChildrenFor(QTreeWidgetItem* row, const ItemStruct& item);
    void Fill(QTreeWidgetItem* row);
    void FillRecording(QTreeWidgetItem* row, const ItemStruct& item);
    void FillAnnotations(QTreeWidgetItem* row, const ItemStruct& item);
    // Appends the next batch of an annotation set's top-level annotations, each with the rows of
    // its child annotations, until the batch's rows are made; true when rows were added.
    bool ShowMoreAnnotations(QTreeWidgetItem* row);
    // Rows in one batch under row: enough to fill the pane below it.
    int AnnotationBatch(QTreeWidgetItem* row) const;
    // Shows the next batches of the sets whose last shown row lies inside the pane.
    void ShowAnnotationsInView();
    // The row is expanded and its last child lies inside the pane.
    bool IsLastRowInView(QTreeWidgetItem* row) const;
    void OnItemExpanded(QTreeWidgetItem* row);
    // Sizes the column to the widest row text.
    void FitColumn();
    // Fits the column, and shows the annotations that came into view, once the current burst of
    // expansions and insertions is over.
    void ScheduleFit();
    void ExpandRow(QTreeWidgetItem* row);
    void SendSelection();
    void SelectRowSilently(QTreeWidgetItem* row);
    void Rebuild(const std::vector<ZEVO::CECGDocument*>& documents, bool filtered);
    // The rows below the document's recordings (derived series, annotation sets, annotations)
    // lead into what the pool unloaded: they go, and come back when their recording is expanded.
    void DropRecordingRows(const ZEVO::CECGDocument* document);
    QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const ItemStruct& wanted);
    QTreeWidgetItem* FindRecordingRow(ZEVO::CECGDocument* document, int seriesIndex);
    void Warn(const std::string& text);

    // Descriptors of every row made since the last clear; a row holds its descriptor's index.
    std::deque<ItemStruct> m_items;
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
    // Annotation-set rows with annotations still to show.
    std::vector<QPersistentModelIndex> m_partialSets;
    boost::signals2::scoped_connection m_openedConnection;
    boost::signals2::scoped_connection m_clearedConnection;
    boost::signals2::scoped_connection m_unloadedConnection;
};

} // namespace ZEVO::Fenwary
