#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;

// The "Open & Execute" dialog: which modules run their job once the study is loaded, and
// whether a state file is written at the end. The check boxes carry their control ids as
// object names: "ctl1029" validation, "ctl1030" scoring, "ctl1031" save state.
class CBatchDlg : public QDialog
{
public:
    explicit CBatchDlg(QWidget* parent = nullptr);
    ~CBatchDlg() override;

    // IDOK or IDCANCEL; with IDOK the flags hold the boxes' states.
    int DoModal();

    // Fills the information text and hides the boxes of modules that are not there.
    void OnInitDialog();
    // Copies the boxes' states into the flags.
    void DoDataExchange();

    int m_runValidation = 0;
    int m_runScoring = 0;
    int m_saveState = 0;
    bool m_hideScoring = false;
    bool m_hideValidation = false;

private:
    QCheckBox* m_validationBox = nullptr;
    QCheckBox* m_scoringBox = nullptr;
    QCheckBox* m_saveStateBox = nullptr;
    QLabel* m_info = nullptr;
};
