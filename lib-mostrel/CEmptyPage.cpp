/*
 * Builds the placeholder tab: one label pinned to the top left corner, which the page comes to own
 * through its layout.
 */
#include "lib-mostrel/CEmptyPage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ZEVO::Framework {

CEmptyPage::CEmptyPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("IDD_PROPPAGE_DUMMY");
    setWindowTitle("Dummy Page");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("TODO: call LoadPages function on this pane"), 0,
                      Qt::AlignLeft | Qt::AlignTop);
}

CEmptyPage::~CEmptyPage() = default;

} // namespace ZEVO::Framework
