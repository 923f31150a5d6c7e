#pragma once

#include "ecgmodel/CECGAnnotationSet.h"
#include "pages/Fenwary/ItemStruct.h"
#include "pages/Fenwary/TimeKeyOrder.h"

#include <QAbstractItemModel>
#include <QSet>

#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZEVO {
class CECG;
} // namespace ZEVO

namespace ZEVO::Fenwary {

// The rows of the study tree for a view. The rows from the root down to the annotation sets are
// this model's own, made as their parents are filled. The rows below an annotation set are the
// nodes of the set's own annotation tree, addressed where they are: an annotation row costs the
// model nothing until the view asks for it, and a view with uniform row heights reaches the last
// of a million rows as fast as the first. The set's annotations must not change while their rows
// are shown; a recording's rows are taken away (RemoveChildren) before its annotations go.
class StudyTreeModel final : public QAbstractItemModel
{
public:
    explicit StudyTreeModel(QObject* parent = nullptr);
    ~StudyTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // True for a row not yet filled whose kind may hold rows, so that it shows it can be opened.
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Only the root row and, under it, the row of the descriptor (the placeholder). The rows there
    // were are freed later, a part at a time.
    void Reset(const ItemStruct& root, const ItemStruct& placeholder);
    QModelIndex Root() const;
    // The descriptor of a row; empty for an index of no row.
    std::optional<ItemStruct> Descriptor(const QModelIndex& index) const;
    // The same without a copy, for the rows down to the annotation sets; null for the others.
    const ItemStruct* RowDescriptor(const QModelIndex& index) const;
    int Kind(const QModelIndex& index) const;
    std::string Text(const QModelIndex& index) const;
    // Changes the text of one of the rows down to the annotation sets.
    void SetText(const QModelIndex& index, const std::string& text);
    // Adds the documents of item to the row's descriptor (grouping rows).
    void AddDocuments(const QModelIndex& index, const ItemStruct& item);
    // Takes the document out of the row's descriptor (grouping rows).
    void RemoveDocument(const QModelIndex& index, const ZEVO::CECGDocument* document);

    // Whether the rows below the row have been made (annotation rows: always).
    bool IsFilled(const QModelIndex& index) const;
    void SetFilled(const QModelIndex& index);
    // Inserts the descriptor's row at position (past the end: appended) under parent, which is
    // one of the rows down to the time sessions and derived series.
    QModelIndex Insert(const ItemStruct& item, const QModelIndex& parent, int position);
    // Makes the annotations of the set row's set its rows, in the set's order and nesting; ecg
    // is the series (or derived series) whose leads give the annotations' times. False for a row
    // that is no set row or shows its rows already. Throws, making no row, when a caption cannot
    // be made (the series has no lead for an annotation's times) or 65,535 sets are open.
    bool ShowAnnotations(const QModelIndex& setRow, ZEVO::CECGAnnotationSet& set, const ZEVO::CECG& ecg);
    // Takes away every row below the row and marks it not filled.
    void RemoveChildren(const QModelIndex& index);
    void RemoveRow(const QModelIndex& index);
    // Takes away every row below a closed row without announcing it, and marks the row not filled:
    // announced, the view would lay every row it shows out again (a million at an expanded study of
    // 10,000) and check each of its records of open rows. The view must hold no row below it open
    // (the caller closes them first); any other record of one of them is emptied.
    void DropChildrenOfClosedRow(const QModelIndex& index);
    // A time session's row stands for another recording from now on, its text and place staying
    // (item: null document while it waits for one). False, changing nothing, where the text item
    // gives differs from the row's.
    bool ReplaceRecording(const QModelIndex& index, const ItemStruct& item);

    // What a time session's place among the rows under parent needs, read once as each row came:
    // the time key (RowTimeKey) of the child at position (empty for a child of another kind), ...
    const std::string& ChildTimeKey(const QModelIndex& parent, std::size_t position) const;
    // ... whether those keys run in the order of the children (TimeKeyOrder), ...
    bool ChildTimesInOrder(const QModelIndex& parent, bool ascending) const;
    // ... and the positions of the time-session children whose descriptor equals item.
    std::vector<std::size_t> ChildPositionsOf(const QModelIndex& parent, const ItemStruct& item) const;
    // Position of an annotation row's annotation among all of its set's, in the order the tree
    // shows them (a top-level annotation, then its children depth first, then the next one).
    std::size_t AnnotationPosition(const QModelIndex& index) const;

    // Whether the view shows the rows below the row, as the view says each time it opens or
    // closes one (SetOpened). Asking the view costs some lookups in its tables of every row it
    // holds open: a third of a second for the million rows of an expanded study of 10,000.
    bool IsOpened(const QModelIndex& index) const;
    void SetOpened(const QModelIndex& index, bool opened);
    // How many times IsOpened was asked since the model was made: a walk of the open rows asks it
    // for the rows below open rows that may have open rows, not for every row below an open one.
    std::size_t OpenedAsked() const { return m_openedAsked; }
    // False only where none of the row's own rows was opened since they were made: a walk of the
    // open rows need not look at them (in an expanded study most rows are closed ones without rows
    // of their own, below open ones). True for annotation rows and where unknown.
    bool MayHaveOpenedChildren(const QModelIndex& index) const;
    // True where the view shows every annotation row below the set row that has rows open, as
    // far as known (a set of a day's beats is not counted: false).
    bool AllAnnotationsOpened(const QModelIndex& setRow) const;
    // The annotations whose rows are open below the set row (a copy that shares the record until
    // either changes).
    using AnnotationNode = ZEVO::CECGAnnotationSet::tree_node_base;
    QSet<const AnnotationNode*> OpenedAnnotations(const QModelIndex& setRow) const;
    // Calls open with each annotation row below the set row that has rows, in the order the tree
    // shows them, and its annotation; the rows below one are walked only when open answers true
    // for it. The annotation rows of a study are many (a million at 10,000 recordings), those with
    // rows a few of them: only those are made into indexes.
    void ForEachAnnotationParent(const QModelIndex& setRow,
                                 const std::function<bool(const QModelIndex&, const AnnotationNode*)>& open) const;

private:
    using Node = AnnotationNode;
    struct Row;
    struct SetRows;
    // Ends a row, or a set's rows, in the memory of the tree it belongs to.
    struct Unmake
    {
        template <class Made>
        void operator()(Made* made) const;
    };
    using RowPtr = std::unique_ptr<Row, Unmake>;
    class RowMemory;
    // The memory of a tree's rows, from Reset to the next (RowMemory): a pool of pages of its own,
    // outside the heap, for all but a few large blocks. The rows of an expanded study of 10,000
    // recordings take some 65 MB; in the C library's heap, among the window's blocks that live on,
    // they would leave that much free memory in hundreds of pieces when they go, which that heap
    // gives back only under its lock while the window's thread waits. The pool's pages go back to
    // the system as a whole once its rows have ended.
    struct Rows
    {
        std::unique_ptr<RowMemory> memory;
        // Those left to end.
        std::vector<RowPtr> rows;
    };
    // The children of an annotation with many of them, in order, and each one's position.
    struct WideChildren
    {
        std::vector<const Node*> order;
        std::vector<std::pair<const Node*, int>> byAddress;
    };

    static bool IsAnnotation(const QModelIndex& index);
    static Row* RowOf(const QModelIndex& index);
    static const Node* NodeOf(const QModelIndex& index);
    QModelIndex IndexOf(Row* row) const;
    // The row's position among its siblings, numbering them anew where an insertion left them.
    static int PositionOf(Row* row);
    // Takes the child's time key out of its parent's order and lookup.
    static void ForgetTimeKey(Row& parent, std::size_t position);
    // slotBits: the bits of the set's slot in the identifiers of its rows.
    QModelIndex IndexOf(const Node* node, quintptr slotBits) const;
    // The set row of an annotation row's identifier.
    Row* SetRowOf(quintptr id) const;
    int PositionOf(const Node* node, quintptr slotBits) const;
    const Node* ChildAt(const Node* parent, int position) const;
    int ChildCount(const Node* parent) const;
    const WideChildren& Wide(const Node* parent) const;
    // Forgets what was known of the annotation rows below the row.
    void ForgetAnnotations(Row* row);
    // Ends the rows below the row, unannounced, and marks it not filled.
    void ClearChildren(Row* row);
    std::string AnnotationText(const QModelIndex& index) const;

    std::unique_ptr<RowMemory> m_memory;
    RowPtr m_root;
    // The set rows whose annotations are shown, each in the slot its rows' identifiers name;
    // null for a free slot.
    std::vector<Row*> m_slots;
    // Made when the view first walks the children of an annotation with many of them.
    mutable std::unordered_map<const Node*, WideChildren> m_wide;
    // The rows a reset let go of, oldest first: those of an expanded study of thousands of
    // recordings take a tenth of a second to end, which the window's thread does a part at a time
    // between its events (FreeSomeLeavingRows); their memory goes once they have all ended.
    std::vector<Rows> m_leaving;
    void FreeSomeLeavingRows();
    mutable std::size_t m_openedAsked = 0;
};

} // namespace ZEVO::Fenwary
