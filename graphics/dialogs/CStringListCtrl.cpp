/*
 * Keeps a checked list in step with a caller's map by comparing the two at each paint. A click
 * changes only m_own and asks for a repaint; the paint then runs Synchronise, which carries the
 * flag to the check box.
 */
#include "graphics/dialogs/CStringListCtrl.h"

#include <algorithm>

namespace ZEVO::Graphics {

namespace {

// Maps iterate in key order, so comparing pairwise is enough. Flags are ignored: a flag changed in
// the caller's map alone does not replace the user's clicks.
bool SameNames(const std::map<std::string, bool>& a, const std::map<std::string, bool>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.first == y.first; });
}

} // namespace

CStringListCtrl::CStringListCtrl(const std::map<std::string, bool>& watched, QWidget* parent)
    : QListWidget(parent)
    , m_watched(watched)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { OnItemClicked(item); });
}

CStringListCtrl::~CStringListCtrl() = default;

unsigned int CStringListCtrl::CountEnabled() const
{
    return static_cast<unsigned int>(
        std::count_if(m_own.begin(), m_own.end(), [](const auto& entry) { return CountHelper(entry, true); }));
}

void CStringListCtrl::Synchronise()
{
    if (!SameNames(m_watched, m_own) || count() != static_cast<int>(m_own.size())) {
        setUpdatesEnabled(false);
        clear();
        for (const auto& entry : m_watched) {
            auto* item = new QListWidgetItem(QString::fromStdString(entry.first), this);
            // The control keeps the flags itself: a click anywhere on the item toggles.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        setUpdatesEnabled(true);
        m_own = m_watched;
    }
    int row = 0;
    for (const auto& entry : m_own) {
        QListWidgetItem* it = item(row++);
        const Qt::CheckState state = entry.second ? Qt::Checked : Qt::Unchecked;
        // An item without check data reports Unchecked yet draws no box, hence the validity test.
        // Writing only on a difference keeps a paint from causing the next one.
        if (it->checkState() != state || !it->data(Qt::CheckStateRole).isValid())
            it->setCheckState(state);
    }
}

void CStringListCtrl::paintEvent(QPaintEvent* event)
{
    Synchronise();
    QListWidget::paintEvent(event);
}

void CStringListCtrl::OnItemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    bool& flag = m_own[item->text().toStdString()];
    flag = !flag;
    viewport()->update();
}

} // namespace ZEVO::Graphics
