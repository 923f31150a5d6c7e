#include "pages/Fenwary/StudyTreeModel.h"

#include "controls/PlainText.h"
#include "core/MappedMemory.h"
#include "ecgmodel/CECG.h"
#include "pages/Fenwary/StudyTreeRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <tuple>

namespace ZEVO::Fenwary {

namespace {

// A node with more children than this keeps a list of them once the view walks them, so that
// finding a child by position, or a child's position, does not walk the siblings each time.
constexpr int FewChildren = 32;

// The most rows below a row whose records DropChildrenOfClosedRow looks up one by one; below more
// (a day's annotations), it lists every record held instead.
constexpr std::size_t FewRowsBelow = 16384;

// The most top-level annotations of a set whose annotations with children are counted as its rows
// are shown (a recording of minutes; a day's are not walked then).
constexpr std::size_t CountedTops = 4096;

// The identifier of an annotation row: its node's address (bits 3 to 47: user-space addresses
// and 8-byte alignment leave the others free), a bit that tells it from the rows of this model,
// a bit for an annotation without children, and in the top 16 bits its set's slot (1 and up). The
// view asks every row whether it has children as it lays a set out, and learns it, and the set,
// without reading the node or looking the node up.
constexpr quintptr AnnotationBit = 1;
constexpr quintptr LeafBit = 2;
constexpr int SlotShift = 48;
constexpr quintptr AddressMask = ((quintptr{1} << SlotShift) - 1) & ~quintptr{7};
constexpr std::size_t MaximumSlots = 0xFFFF;

template <class Node>
quintptr IdOf(const Node* node, quintptr slotBits)
{
    return reinterpret_cast<quintptr>(node) | slotBits | AnnotationBit | (node->first_child == nullptr ? LeafBit : 0);
}

quintptr SlotBits(quintptr id)
{
    return id & ~((quintptr{1} << SlotShift) - 1);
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

bool MayHaveChildren(int kind)
{
    return kind != Placeholder && kind != AnnotationRow;
}

} // namespace

// The rows of the set's top-level annotations, in the set's order.
struct StudyTreeModel::SetRows
{
    using allocator_type = std::pmr::polymorphic_allocator<>;
    explicit SetRows(const allocator_type& memory)
        : tops(memory)
        , firstPosition(memory)
        , byAddress(memory)
    {
    }
    allocator_type get_allocator() const { return tops.get_allocator(); }

    ZEVO::CECGAnnotationSet* set = nullptr;
    const ZEVO::CECG* ecg = nullptr;
    // The identifiers of the top-level annotations' rows (IdOf), in the set's order.
    std::pmr::vector<quintptr> tops;
    // Made when first needed (a row below a top-level annotation is shown, or an annotation is
    // selected), not when the set is opened:
    // the position of each top-level annotation among all of the set's, in the tree's order;
    mutable std::pmr::vector<std::size_t> firstPosition;
    // whether the top-level annotations' addresses rise in the set's order (as when the set
    // was read in its order), and when not, their positions in the order of their addresses.
    mutable std::optional<bool> risingAddresses;
    mutable std::pmr::vector<int> byAddress;
    // The annotations whose rows the view shows open: a table without a block of its own for
    // each, as there may be a hundred thousand.
    QSet<const Node*> opened;
    // How many annotations have children, counted as the rows are shown for a set of few
    // top-level annotations; empty for the others (a day's beats are not walked for it).
    std::optional<std::size_t> parents;

    // The position of node, a top-level annotation, in tops; -1 when it is none of this set's.
    int PositionOf(const void* node) const
    {
        const auto address = reinterpret_cast<quintptr>(node);
        const auto byAddressOf = [](quintptr id) { return id & AddressMask; };
        if (!risingAddresses) {
            risingAddresses = std::is_sorted(tops.begin(), tops.end(),
                                             [&](quintptr a, quintptr b) { return byAddressOf(a) < byAddressOf(b); });
            if (!*risingAddresses) {
                byAddress.resize(tops.size());
                std::iota(byAddress.begin(), byAddress.end(), 0);
                std::sort(byAddress.begin(), byAddress.end(), [this, &byAddressOf](int a, int b) {
                    return byAddressOf(tops[static_cast<std::size_t>(a)]) < byAddressOf(tops[static_cast<std::size_t>(b)]);
                });
            }
        }
        if (*risingAddresses) {
            const auto found = std::lower_bound(tops.begin(), tops.end(), address,
                                                [&](quintptr id, quintptr wanted) { return byAddressOf(id) < wanted; });
            return found != tops.end() && byAddressOf(*found) == address ? static_cast<int>(found - tops.begin()) : -1;
        }
        const auto addressAt = [&](int position) { return byAddressOf(tops[static_cast<std::size_t>(position)]); };
        const auto found = std::lower_bound(byAddress.begin(), byAddress.end(), address,
                                            [&](int position, quintptr wanted) { return addressAt(position) < wanted; });
        return found != byAddress.end() && addressAt(*found) == address ? *found : -1;
    }
};

namespace {

// The number of nodes of each subtree at tops[i], the top node included, into sizes[i]. The walks
// of several subtrees go in step, so that the memory reads of one do not wait for another's.
template <class Node>
void SubtreeSizes(const std::vector<const Node*>& tops, std::vector<std::size_t>& sizes)
{
    constexpr std::size_t Lanes = 16;
    sizes.assign(tops.size(), 1);
    for (std::size_t first = 0; first < tops.size(); first += Lanes) {
        const std::size_t lanes = std::min(Lanes, tops.size() - first);
        const Node* at[Lanes];
        for (std::size_t lane = 0; lane < lanes; ++lane)
            at[lane] = tops[first + lane]->first_child;
        for (bool active = true; active;) {
            active = false;
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                const Node* node = at[lane];
                if (node == nullptr)
                    continue;
                const Node* top = tops[first + lane];
                ++sizes[first + lane];
                if (node->first_child != nullptr) {
                    node = node->first_child;
                } else {
                    while (node != top && node->next_sibling == nullptr)
                        node = node->parent;
                    node = node == top ? nullptr : node->next_sibling;
                }
                at[lane] = node;
                active = active || node != nullptr;
            }
        }
    }
}

} // namespace

struct StudyTreeModel::Row
{
    using allocator_type = std::pmr::polymorphic_allocator<>;
    Row(const ItemStruct& descriptor, const std::string& caption, const allocator_type& memory)
        : item(descriptor)
        , text(caption, memory)
        , children(memory)
        , timeSessions(memory)
    {
    }
    allocator_type get_allocator() const { return children.get_allocator(); }

    ItemStruct item;
    std::pmr::string text;
    // A time session's time, read from its text as it came (RowTimeKey); empty for other rows.
    std::string timeKey;
    Row* parent = nullptr;
    int position = 0; // among the parent's children; see renumberFrom
    bool filled = false;
    // The view shows its rows.
    bool opened = false;
    // One of its children was opened since they were made (kept when it is closed again).
    bool childOpened = false;
    // A double-ended queue: a recording newer than all others (or of their time) goes first, as
    // cheaply as one older than all goes last.
    std::pmr::deque<RowPtr> children;
    // The children from this position on hold old positions, until one is asked for: rows that go
    // in before many others (a recording of the time of all the others goes first) renumber them
    // once, not once a row.
    std::size_t renumberFrom = std::numeric_limits<std::size_t>::max();
    // The order of the children's time keys, and the time-session children by document.
    TimeKeyOrder childTimes;
    std::pmr::unordered_multimap<const ZEVO::CECGDocument*, Row*> timeSessions;
    // Set rows once filled: their children are the set's annotations.
    std::unique_ptr<SetRows, Unmake> annotations;
};

template <class Made>
void StudyTreeModel::Unmake::operator()(Made* made) const
{
    std::pmr::polymorphic_allocator<Made>(made->get_allocator().resource()).delete_object(made);
}

// The memory of a tree's rows: a pool of blocks up to 64 KB in chunks mapped from the system, and
// larger blocks (the row lists of a day-long set, the children of a row with tens of thousands)
// from the C library's heap. There those reuse free memory the heap holds, and, a few large
// blocks, cost the giving back of freed memory one call each, not one a row.
class StudyTreeModel::RowMemory final : public std::pmr::memory_resource
{
public:
    RowMemory()
        : m_pool(Options(), ZEVO::Core::MappedMemory())
    {
    }

private:
    static constexpr std::size_t LargestPooled = 64 * 1024;

    static std::pmr::pool_options Options()
    {
        std::pmr::pool_options options;
        options.largest_required_pool_block = LargestPooled;
        return options;
    }

    std::pmr::memory_resource& For(std::size_t bytes)
    {
        return bytes <= LargestPooled ? static_cast<std::pmr::memory_resource&>(m_pool) : *std::pmr::new_delete_resource();
    }

    void* do_allocate(std::size_t bytes, std::size_t alignment) override { return For(bytes).allocate(bytes, alignment); }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override
    {
        For(bytes).deallocate(block, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::pmr::unsynchronized_pool_resource m_pool;
};

StudyTreeModel::StudyTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

StudyTreeModel::~StudyTreeModel() = default;

bool StudyTreeModel::IsAnnotation(const QModelIndex& index)
{
    return index.isValid() && (index.internalId() & AnnotationBit) != 0;
}

StudyTreeModel::Row* StudyTreeModel::RowOf(const QModelIndex& index)
{
    return index.isValid() && !IsAnnotation(index) ? static_cast<Row*>(index.internalPointer()) : nullptr;
}

const StudyTreeModel::Node* StudyTreeModel::NodeOf(const QModelIndex& index)
{
    return IsAnnotation(index) ? reinterpret_cast<const Node*>(index.internalId() & AddressMask) : nullptr;
}

QModelIndex StudyTreeModel::IndexOf(Row* row) const
{
    return row == nullptr ? QModelIndex() : createIndex(PositionOf(row), 0, row);
}

int StudyTreeModel::PositionOf(Row* row)
{
    Row* owner = row->parent;
    if (owner != nullptr && owner->renumberFrom < owner->children.size()) {
        for (std::size_t i = owner->renumberFrom; i < owner->children.size(); ++i)
            owner->children[i]->position = static_cast<int>(i);
        owner->renumberFrom = std::numeric_limits<std::size_t>::max();
    }
    return row->position;
}

QModelIndex StudyTreeModel::IndexOf(const Node* node, quintptr slotBits) const
{
    return createIndex(PositionOf(node, slotBits), 0, IdOf(node, slotBits));
}

StudyTreeModel::Row* StudyTreeModel::SetRowOf(quintptr id) const
{
    const std::size_t slot = static_cast<std::size_t>(id >> SlotShift);
    return slot >= 1 && slot <= m_slots.size() ? m_slots[slot - 1] : nullptr;
}

const StudyTreeModel::WideChildren& StudyTreeModel::Wide(const Node* parent) const
{
    auto [entry, made] = m_wide.try_emplace(parent);
    WideChildren& wide = entry->second;
    if (made) {
        for (const Node* child = parent->first_child; child != nullptr; child = child->next_sibling) {
            wide.byAddress.emplace_back(child, static_cast<int>(wide.order.size()));
            wide.order.push_back(child);
        }
        std::sort(wide.byAddress.begin(), wide.byAddress.end());
    }
    return wide;
}

int StudyTreeModel::PositionOf(const Node* node, quintptr slotBits) const
{
    if (node->parent == nullptr) {
        const Row* setRow = SetRowOf(slotBits);
        return setRow ? std::max(setRow->annotations->PositionOf(node), 0) : 0;
    }
    int position = 0;
    for (const Node* sibling = node->prev_sibling; sibling != nullptr; sibling = sibling->prev_sibling)
        if (++position > FewChildren) {
            const WideChildren& wide = Wide(node->parent);
            const auto found = std::lower_bound(wide.byAddress.begin(), wide.byAddress.end(),
                                                std::make_pair(node, 0));
            return found != wide.byAddress.end() && found->first == node ? found->second : 0;
        }
    return position;
}

const StudyTreeModel::Node* StudyTreeModel::ChildAt(const Node* parent, int position) const
{
    if (position > FewChildren) {
        const WideChildren& wide = Wide(parent);
        return position < static_cast<int>(wide.order.size()) ? wide.order[static_cast<std::size_t>(position)]
                                                              : nullptr;
    }
    const Node* child = parent->first_child;
    for (int i = 0; i < position && child != nullptr; ++i)
        child = child->next_sibling;
    return child;
}

int StudyTreeModel::ChildCount(const Node* parent) const
{
    int count = 0;
    for (const Node* child = parent->first_child; child != nullptr; child = child->next_sibling)
        if (++count > FewChildren)
            return static_cast<int>(Wide(parent).order.size());
    return count;
}

QModelIndex StudyTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return QModelIndex();
    if (!parent.isValid())
        return row == 0 && m_root ? IndexOf(m_root.get()) : QModelIndex();
    if (const Node* node = NodeOf(parent)) {
        const Node* child = ChildAt(node, row);
        return child ? createIndex(row, 0, IdOf(child, SlotBits(parent.internalId()))) : QModelIndex();
    }
    const Row* owner = RowOf(parent);
    if (owner->annotations) {
        const auto& tops = owner->annotations->tops;
        return row < static_cast<int>(tops.size())
            ? createIndex(row, 0, tops[static_cast<std::size_t>(row)])
            : QModelIndex();
    }
    return row < static_cast<int>(owner->children.size())
        ? createIndex(row, 0, owner->children[static_cast<std::size_t>(row)].get())
        : QModelIndex();
}

QModelIndex StudyTreeModel::parent(const QModelIndex& child) const
{
    if (const Node* node = NodeOf(child)) {
        if (node->parent != nullptr)
            return IndexOf(node->parent, SlotBits(child.internalId()));
        return IndexOf(SetRowOf(child.internalId()));
    }
    const Row* row = RowOf(child);
    return row ? IndexOf(row->parent) : QModelIndex();
}

int StudyTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_root ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    if (const Node* node = NodeOf(parent))
        return ChildCount(node);
    const Row* row = RowOf(parent);
    return row->annotations ? static_cast<int>(row->annotations->tops.size()) : static_cast<int>(row->children.size());
}

int StudyTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool StudyTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_root != nullptr;
    if (parent.column() != 0)
        return false;
    if (IsAnnotation(parent))
        return (parent.internalId() & LeafBit) == 0;
    const Row* row = RowOf(parent);
    if (!row->filled)
        return MayHaveChildren(row->item.GetKind());
    return row->annotations ? !row->annotations->tops.empty() : !row->children.empty();
}

Qt::ItemFlags StudyTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The view keeps no record of whether a row that never has children is expanded.
    if (IsAnnotation(index) && (index.internalId() & LeafBit) != 0)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

std::string StudyTreeModel::AnnotationText(const QModelIndex& index) const
{
    const Node* node = NodeOf(index);
    const Row* setRow = SetRowOf(index.internalId());
    if (setRow == nullptr || !setRow->annotations)
        return std::string();
    const auto& annotation = static_cast<const ZEVO::CECGAnnotationSet::tree_node*>(node)->data;
    // The set was shown only once every caption could be made (ShowAnnotations).
    try {
        return annotation ? AnnotationCaption(*annotation, *setRow->annotations->ecg) : std::string();
    } catch (const std::exception&) {
        return std::string();
    }
}

QVariant StudyTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(Text(index));
    case Qt::ToolTipRole:
        // Deep rows of a narrow pane end out of sight: the whole text shows on hovering.
        return ZEVO::Controls::PlainToolTip(QString::fromStdString(Text(index)));
    case Qt::DecorationRole:
        return IconOf(Kind(index));
    default:
        return QVariant();
    }
}

void StudyTreeModel::Reset(const ItemStruct& root, const ItemStruct& placeholder)
{
    beginResetModel();
    m_slots.clear();
    m_wide.clear();
    if (m_root) {
        if (m_leaving.empty())
            QTimer::singleShot(0, this, [this] { FreeSomeLeavingRows(); });
        Rows& leaving = m_leaving.emplace_back();
        leaving.rows.push_back(std::move(m_root));
        leaving.memory = std::move(m_memory);
    }
    m_memory = std::make_unique<RowMemory>();
    std::pmr::polymorphic_allocator<Row> memory(m_memory.get());
    m_root = RowPtr(memory.new_object<Row>(root, RowText(root)));
    RowPtr child(memory.new_object<Row>(placeholder, RowText(placeholder)));
    child->parent = m_root.get();
    m_root->children.push_back(std::move(child));
    endResetModel();
}

void StudyTreeModel::FreeSomeLeavingRows()
{
    // Some 10 ms a turn: a row is freed once its children wait their turn among the others.
    QElapsedTimer turn;
    turn.start();
    for (int freed = 0; !m_leaving.empty(); ++freed) {
        if (freed % 256 == 255 && turn.elapsed() >= 10)
            break;
        std::vector<RowPtr>& rows = m_leaving.front().rows;
        if (rows.empty()) {
            m_leaving.erase(m_leaving.begin());
            continue;
        }
        RowPtr row = std::move(rows.back());
        rows.pop_back();
        for (RowPtr& child : row->children)
            rows.push_back(std::move(child));
    }
    if (!m_leaving.empty())
        QTimer::singleShot(0, this, [this] { FreeSomeLeavingRows(); });
}

QModelIndex StudyTreeModel::Root() const
{
    return IndexOf(m_root.get());
}

std::optional<ItemStruct> StudyTreeModel::Descriptor(const QModelIndex& index) const
{
    if (const Node* node = NodeOf(index)) {
        const Row* setRow = SetRowOf(index.internalId());
        if (setRow == nullptr)
            return std::nullopt;
        const ItemStruct& set = setRow->item;
        const auto& annotation = static_cast<const ZEVO::CECGAnnotationSet::tree_node*>(node)->data;
        return ItemStruct(AnnotationRow, set.GetDocument(), set.GetSeriesIndex(), set.GetAnnotationSetIndex(),
                          set.GetDerivedIndex(), annotation.get());
    }
    if (const Row* row = RowOf(index))
        return row->item;
    return std::nullopt;
}

const ItemStruct* StudyTreeModel::RowDescriptor(const QModelIndex& index) const
{
    const Row* row = RowOf(index);
    return row ? &row->item : nullptr;
}

int StudyTreeModel::Kind(const QModelIndex& index) const
{
    if (IsAnnotation(index))
        return AnnotationRow;
    const Row* row = RowOf(index);
    return row ? row->item.GetKind() : Placeholder;
}

std::string StudyTreeModel::Text(const QModelIndex& index) const
{
    if (IsAnnotation(index))
        return AnnotationText(index);
    const Row* row = RowOf(index);
    return row ? std::string(row->text) : std::string();
}

void StudyTreeModel::SetText(const QModelIndex& index, const std::string& text)
{
    if (Row* row = RowOf(index)) {
        Row* owner = row->parent;
        const bool timed = row->item.GetKind() == TimeSession && owner != nullptr;
        const std::size_t position = static_cast<std::size_t>(PositionOf(row));
        const auto neighbour = [owner](std::size_t i) { return i < owner->children.size() ? &owner->children[i]->timeKey : nullptr; };
        if (timed)
            owner->childTimes.Erased(neighbour(position - 1), row->timeKey, neighbour(position + 1));
        row->text = text;
        if (timed) {
            row->timeKey = RowTimeKey(text);
            owner->childTimes.Inserted(neighbour(position - 1), row->timeKey, neighbour(position + 1));
        }
        emit dataChanged(index, index);
    }
}

void StudyTreeModel::AddDocuments(const QModelIndex& index, const ItemStruct& item)
{
    if (Row* row = RowOf(index))
        for (std::size_t i = 0; i < item.GetDocumentsNum(); ++i)
            row->item.AddDocument(item.GetDocument(i));
}

void StudyTreeModel::RemoveDocument(const QModelIndex& index, const ZEVO::CECGDocument* document)
{
    if (Row* row = RowOf(index))
        row->item.RemoveDocument(document);
}

bool StudyTreeModel::IsFilled(const QModelIndex& index) const
{
    const Row* row = RowOf(index);
    return row == nullptr || row->filled;
}

void StudyTreeModel::SetFilled(const QModelIndex& index)
{
    if (Row* row = RowOf(index))
        row->filled = true;
}

QModelIndex StudyTreeModel::Insert(const ItemStruct& item, const QModelIndex& parent, int position)
{
    Row* owner = RowOf(parent);
    if (owner == nullptr || owner->annotations)
        return QModelIndex();
    const int count = static_cast<int>(owner->children.size());
    if (position < 0 || position > count)
        position = count;
    const std::string text = RowText(item);
    RowPtr row(std::pmr::polymorphic_allocator<Row>(owner->get_allocator().resource()).new_object<Row>(item, text));
    row->parent = owner;
    row->position = position;
    const bool timed = item.GetKind() == TimeSession;
    if (timed)
        row->timeKey = RowTimeKey(text);
    Row* made = row.get();
    const auto at = static_cast<std::size_t>(position);
    beginInsertRows(parent, position, position);
    owner->childTimes.Inserted(at > 0 ? &owner->children[at - 1]->timeKey : nullptr, made->timeKey,
                               at < owner->children.size() ? &owner->children[at]->timeKey : nullptr);
    if (timed)
        owner->timeSessions.emplace(item.GetDocument(), made);
    owner->children.insert(owner->children.begin() + position, std::move(row));
    if (position < count)
        owner->renumberFrom = std::min(owner->renumberFrom, at + 1);
    endInsertRows();
    return createIndex(position, 0, made);
}

const std::string& StudyTreeModel::ChildTimeKey(const QModelIndex& parent, std::size_t position) const
{
    static const std::string none;
    const Row* owner = RowOf(parent);
    return owner != nullptr && position < owner->children.size() ? owner->children[position]->timeKey : none;
}

bool StudyTreeModel::ChildTimesInOrder(const QModelIndex& parent, bool ascending) const
{
    const Row* owner = RowOf(parent);
    return owner != nullptr && owner->childTimes.InOrder(ascending);
}

std::vector<std::size_t> StudyTreeModel::ChildPositionsOf(const QModelIndex& parent, const ItemStruct& item) const
{
    std::vector<std::size_t> positions;
    const Row* owner = RowOf(parent);
    if (owner == nullptr || item.GetKind() != TimeSession)
        return positions;
    const auto [first, last] = owner->timeSessions.equal_range(item.GetDocument());
    for (auto it = first; it != last; ++it)
        if (it->second->item == item)
            positions.push_back(static_cast<std::size_t>(PositionOf(it->second)));
    return positions;
}

void StudyTreeModel::ForgetTimeKey(Row& parent, std::size_t position)
{
    Row& child = *parent.children[position];
    parent.childTimes.Erased(position > 0 ? &parent.children[position - 1]->timeKey : nullptr, child.timeKey,
                             position + 1 < parent.children.size() ? &parent.children[position + 1]->timeKey
                                                                   : nullptr);
    const auto [first, last] = parent.timeSessions.equal_range(child.item.GetDocument());
    for (auto it = first; it != last; ++it) {
        if (it->second == &child) {
            parent.timeSessions.erase(it);
            break;
        }
    }
}

bool StudyTreeModel::ShowAnnotations(const QModelIndex& setRow, ZEVO::CECGAnnotationSet& set, const ZEVO::CECG& ecg)
{
    Row* row = RowOf(setRow);
    if (row == nullptr || row->annotations || !row->children.empty())
        return false;
    // A caption fails only for want of a lead to give an annotation's times: without any lead,
    // every caption is tried before a row is shown, as an unreadable set shows no rows at all.
    if (ecg.empty() || !ecg.front())
        for (auto it = set.begin(); it != set.end(); ++it)
            if (*it)
                AnnotationCaption(**it, ecg);
    if (set.empty())
        return true;
    auto free = std::find(m_slots.begin(), m_slots.end(), nullptr);
    if (free == m_slots.end()) {
        if (m_slots.size() >= MaximumSlots)
            throw std::length_error("too many annotation sets are open");
        free = m_slots.insert(m_slots.end(), nullptr);
    }
    const quintptr slotBits = static_cast<quintptr>(free - m_slots.begin() + 1) << SlotShift;
    std::unique_ptr<SetRows, Unmake> rows(
        std::pmr::polymorphic_allocator<SetRows>(row->get_allocator().resource()).new_object<SetRows>());
    rows->set = &set;
    rows->ecg = &ecg;
    // Only the top-level annotations are walked: their children are reached when shown.
    for (const Node* top = set.begin().node; top != set.end().node; top = top->next_sibling) {
        if ((reinterpret_cast<quintptr>(top) & ~AddressMask) != 0)
            throw std::runtime_error("an annotation lies outside the addresses the tree can show");
        rows->tops.push_back(IdOf(top, slotBits));
    }
    if (rows->tops.size() <= CountedTops) {
        std::size_t parents = 0;
        std::vector<const Node*> pending;
        for (const Node* top = set.begin().node; top != set.end().node; top = top->next_sibling)
            pending.push_back(top);
        while (!pending.empty()) {
            const Node* node = pending.back();
            pending.pop_back();
            parents += node->first_child != nullptr ? 1 : 0;
            for (const Node* child = node->first_child; child != nullptr; child = child->next_sibling)
                pending.push_back(child);
        }
        rows->parents = parents;
    }
    beginInsertRows(setRow, 0, static_cast<int>(rows->tops.size()) - 1);
    row->annotations = std::move(rows);
    *free = row;
    endInsertRows();
    return true;
}

std::size_t StudyTreeModel::AnnotationPosition(const QModelIndex& index) const
{
    const Node* node = NodeOf(index);
    const Row* setRow = SetRowOf(index.isValid() ? index.internalId() : 0);
    if (node == nullptr || setRow == nullptr)
        return 0;
    const SetRows& rows = *setRow->annotations;
    const Node* top = node;
    while (top->parent != nullptr)
        top = top->parent;
    const int topPosition = top == node ? index.row() : rows.PositionOf(top);
    if (topPosition < 0)
        return 0;
    if (rows.firstPosition.empty()) {
        // Top-level annotations without children count one each, read from their identifiers.
        std::vector<const Node*> parents;
        for (const quintptr id : rows.tops)
            if ((id & LeafBit) == 0)
                parents.push_back(reinterpret_cast<const Node*>(id & AddressMask));
        std::vector<std::size_t> sizes;
        SubtreeSizes(parents, sizes);
        rows.firstPosition.reserve(rows.tops.size());
        std::size_t position = 0;
        auto size = sizes.begin();
        for (const quintptr id : rows.tops) {
            rows.firstPosition.push_back(position);
            position += (id & LeafBit) != 0 ? 1 : *size++;
        }
    }
    // The top-level annotation's position, and the node's place in the walk of its subtree.
    std::size_t position = rows.firstPosition[static_cast<std::size_t>(topPosition)];
    for (auto it = ZEVO::CECGAnnotationSet::pre_order_iterator(const_cast<Node*>(top)); it.node != node; ++it)
        ++position;
    return position;
}

bool StudyTreeModel::IsOpened(const QModelIndex& index) const
{
    ++m_openedAsked;
    if (const Node* node = NodeOf(index)) {
        const Row* setRow = SetRowOf(index.internalId());
        return setRow != nullptr && setRow->annotations->opened.contains(node);
    }
    const Row* row = RowOf(index);
    return row != nullptr && row->opened;
}

void StudyTreeModel::SetOpened(const QModelIndex& index, bool opened)
{
    if (const Node* node = NodeOf(index)) {
        if (Row* setRow = SetRowOf(index.internalId())) {
            if (opened) {
                setRow->annotations->opened.insert(node);
                setRow->childOpened = true;
            } else {
                setRow->annotations->opened.remove(node);
            }
        }
    } else if (Row* row = RowOf(index)) {
        row->opened = opened;
        if (opened && row->parent != nullptr)
            row->parent->childOpened = true;
    }
}

bool StudyTreeModel::AllAnnotationsOpened(const QModelIndex& setRow) const
{
    const Row* row = NodeOf(setRow) == nullptr ? RowOf(setRow) : nullptr;
    return row != nullptr && row->annotations && row->annotations->parents
        && static_cast<std::size_t>(row->annotations->opened.size()) >= *row->annotations->parents;
}

bool StudyTreeModel::MayHaveOpenedChildren(const QModelIndex& index) const
{
    if (NodeOf(index) != nullptr)
        return true;
    const Row* row = RowOf(index);
    return row == nullptr || row->childOpened;
}

QSet<const StudyTreeModel::AnnotationNode*> StudyTreeModel::OpenedAnnotations(const QModelIndex& setRow) const
{
    const Row* row = RowOf(setRow);
    if (row == nullptr || !row->annotations)
        return {};
    return row->annotations->opened;
}

void StudyTreeModel::ForEachAnnotationParent(
    const QModelIndex& setRow, const std::function<bool(const QModelIndex&, const AnnotationNode*)>& open) const
{
    const Row* row = RowOf(setRow);
    if (row == nullptr || !row->annotations)
        return;
    const auto& tops = row->annotations->tops;
    // The rows of the node's parents, and whether their own rows show.
    std::vector<std::pair<int, bool>> above;
    for (std::size_t top = 0; top < tops.size(); ++top) {
        if ((tops[top] & LeafBit) != 0)
            continue;
        const quintptr slotBits = SlotBits(tops[top]);
        const Node* const first = reinterpret_cast<const Node*>(tops[top] & AddressMask);
        const Node* node = first;
        int place = static_cast<int>(top);
        bool shown = true;
        for (;;) {
            if (node->first_child != nullptr) {
                const bool opened = shown && open(createIndex(place, 0, IdOf(node, slotBits)), node);
                above.emplace_back(place, shown);
                node = node->first_child;
                place = 0;
                shown = opened;
                continue;
            }
            while (node != first && node->next_sibling == nullptr) {
                node = node->parent;
                std::tie(place, shown) = above.back();
                above.pop_back();
            }
            if (node == first)
                break;
            node = node->next_sibling;
            ++place;
        }
    }
}

void StudyTreeModel::ForgetAnnotations(Row* row)
{
    std::vector<Row*> pending{row};
    bool forgot = false;
    while (!pending.empty()) {
        Row* next = pending.back();
        pending.pop_back();
        if (next->annotations) {
            std::replace(m_slots.begin(), m_slots.end(), next, static_cast<Row*>(nullptr));
            forgot = true;
        }
        for (const auto& child : next->children)
            pending.push_back(child.get());
    }
    // Cached only as a help to the view: the nodes may be freed once their rows are gone.
    if (forgot)
        m_wide.clear();
}

void StudyTreeModel::ClearChildren(Row* row)
{
    ForgetAnnotations(row);
    row->children.clear();
    row->childTimes.Clear();
    row->timeSessions.clear();
    row->renumberFrom = std::numeric_limits<std::size_t>::max();
    row->annotations.reset();
    row->filled = false;
}

void StudyTreeModel::RemoveChildren(const QModelIndex& index)
{
    Row* row = RowOf(index);
    if (row == nullptr)
        return;
    const int count = rowCount(index);
    if (count > 0)
        beginRemoveRows(index, 0, count - 1);
    ClearChildren(row);
    if (count > 0)
        endRemoveRows();
}

void StudyTreeModel::DropChildrenOfClosedRow(const QModelIndex& index)
{
    Row* row = RowOf(index);
    if (row == nullptr)
        return;
    const auto below = [this, row](const QModelIndex& kept) {
        const Row* above = IsAnnotation(kept) ? SetRowOf(kept.internalId()) : RowOf(kept);
        if (above == row && !IsAnnotation(kept))
            return false;
        for (; above != nullptr; above = above->parent)
            if (above == row)
                return true;
        return false;
    };
    // The records of the rows below are looked up row by row where those rows are few (a
    // recording of seconds): listing every record held would pass over the view's record of each
    // open row, some hundred thousand in an expanded study of thousands of recordings.
    std::vector<QModelIndex> rows;
    std::vector<QModelIndex> pending{index};
    while (!pending.empty() && rows.size() <= FewRowsBelow) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        const int count = rowCount(parent);
        for (int i = 0; i < count; ++i) {
            rows.push_back(this->index(i, 0, parent));
            pending.push_back(rows.back());
        }
    }
    if (rows.size() <= FewRowsBelow) {
        for (const QModelIndex& below : rows)
            changePersistentIndex(below, QModelIndex());
    } else {
        const QModelIndexList kept = persistentIndexList();
        for (const QModelIndex& record : kept)
            if (below(record))
                changePersistentIndex(record, QModelIndex());
    }
    ClearChildren(row);
    row->opened = false;
}

bool StudyTreeModel::ReplaceRecording(const QModelIndex& index, const ItemStruct& item)
{
    Row* row = RowOf(index);
    if (row == nullptr || row->parent == nullptr || row->item.GetKind() != TimeSession
        || item.GetKind() != TimeSession)
        return false;
    if (item.GetDocument() != nullptr && std::string_view(RowText(item)) != std::string_view(row->text))
        return false;
    Row& owner = *row->parent;
    const auto [first, last] = owner.timeSessions.equal_range(row->item.GetDocument());
    for (auto it = first; it != last; ++it) {
        if (it->second == row) {
            owner.timeSessions.erase(it);
            break;
        }
    }
    row->item = item;
    owner.timeSessions.emplace(item.GetDocument(), row);
    emit dataChanged(index, index);
    return true;
}

void StudyTreeModel::RemoveRow(const QModelIndex& index)
{
    Row* row = RowOf(index);
    if (row == nullptr || row->parent == nullptr)
        return;
    Row* owner = row->parent;
    const int position = PositionOf(row);
    beginRemoveRows(index.parent(), position, position);
    ForgetAnnotations(row);
    ForgetTimeKey(*owner, static_cast<std::size_t>(position));
    owner->children.erase(owner->children.begin() + position);
    owner->renumberFrom = std::min(owner->renumberFrom, static_cast<std::size_t>(position));
    endRemoveRows();
}

} // namespace ZEVO::Fenwary
