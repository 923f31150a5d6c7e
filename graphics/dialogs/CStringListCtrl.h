#pragma once

#include <QListWidget>

#include <map>
#include <string>

namespace ZEVO::Graphics {

// Lists the names of a caller's map with check boxes; a click on an item inverts its flag in the
// control's own copy. The copy is taken again whenever the caller's names change, so the user's
// clicks survive as long as the names stay the same.
class CStringListCtrl : public QListWidget
{
    Q_OBJECT

public:
    // watched is not owned and must outlive the control.
    explicit CStringListCtrl(const std::map<std::string, bool>& watched, QWidget* parent = nullptr);
    ~CStringListCtrl() override;

    unsigned int CountEnabled() const;
    static bool CountHelper(std::pair<std::string, bool> entry, bool flag) { return entry.second == flag; }
    const std::map<std::string, bool>& GetState() const { return m_own; }

    // Takes the caller's names again when they changed and shows the flags; every paint does it.
    void Synchronise();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnItemClicked(QListWidgetItem* item);

    const std::map<std::string, bool>& m_watched;
    std::map<std::string, bool> m_own;
};

} // namespace ZEVO::Graphics
