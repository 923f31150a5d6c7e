#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;

// The dialog of the Filter Data command: shows the applied filter of the data filter module and
// lets the user choose up to three nested levels (a kind, then any labels of that kind) or reset
// the filter. OK hands the choice to the data filter, which announces it on the bus.
class CDirectoryFilter : public QDialog
{
public:
    explicit CDirectoryFilter(QWidget* parent = nullptr);
    ~CDirectoryFilter() override;

    // Where the dialog's message goes instead of a message box (tests); empty: a message box.
    std::function<void(const QString&)> MessageHook;

    void accept() override;

private:
    struct CLevel
    {
        QComboBox* kind = nullptr;
        QListWidget* labels = nullptr;
    };

    // Lists the labels of the level's kind and enables the next level.
    void FillLevel(int level);
    void ShowAppliedLevel(int level, int kind, const std::vector<std::string>& labels);
    void OnReset(bool checked);
    std::vector<std::string> SelectedLabels(int level) const;

    CLevel m_levels[3];
    QCheckBox* m_reset = nullptr;
};
