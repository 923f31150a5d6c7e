#pragma once

#include <QWidget>

namespace ZEVO::Framework {

// The placeholder tab of a pane whose pages have not been loaded yet.
class CEmptyPage : public QWidget
{
public:
    explicit CEmptyPage(QWidget* parent = nullptr);
    ~CEmptyPage() override;
};

} // namespace ZEVO::Framework
