#pragma once

#include <QModelIndex>
#include <QTreeView>

#include <cstddef>
#include <string>

namespace ZEVO::Fenwary::Test {

// The rows the view lays out, from the top down, as indented text: what scrolling through the
// tree shows.
inline std::string ShownRows(const QTreeView& tree)
{
    std::string text;
    for (QModelIndex row = tree.model()->index(0, 0); row.isValid(); row = tree.indexBelow(row)) {
        int depth = 0;
        for (QModelIndex above = row.parent(); above.isValid(); above = above.parent())
            ++depth;
        text += std::string(static_cast<std::size_t>(depth) * 2, ' ') + row.data().toString().toStdString() + "\n";
    }
    return text;
}

} // namespace ZEVO::Fenwary::Test
