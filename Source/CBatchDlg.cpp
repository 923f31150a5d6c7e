/*
 * Builds a modal dialog in which the user ticks the modules to run and whether to save a state
 * file, and hands the choice back through public int flags. A caller sets the flags and the two
 * hide switches, calls DoModal, and reads the flags again when it returns IDOK. DoModal copies the
 * flags into the boxes before showing the dialog and copies the boxes back after an accepted one,
 * so a cancelled dialog leaves the flags as the caller set them.
 */
#include "Source/CBatchDlg.h"

#include "graphics/dialogs/DialogResult.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* const InfoText =
    "This feature combines the loading of datafiles and execution of the specified modules all in one step.\r\n\r\n"
    "To configure, select the modules you want to have executed and click OK.\r\n"
    "You will be asked for the location of the study datafiles.\r\n"
    "Navigate to the appropriate folder and click OK.\r\n"
    "The Suite will load the study files and execute the selected modules.\r\n\r\n"
    "NOTE:  it is important that each module be configured properly prior to launching the load and run feature.";

QCheckBox* AddBox(QGroupBox* group, const char* text, const char* id)
{
    // The group is the Qt parent and deletes the box, so the returned pointer must not outlive the
    // dialog.
    auto* box = new QCheckBox(QString::fromUtf8(text), group);
    box->setObjectName(QString::fromUtf8(id));
    group->layout()->addWidget(box);
    return box;
}

QGroupBox* AddGroup(QVBoxLayout* layout, const char* title, QWidget* parent)
{
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    // AddBox and the info label add themselves through group->layout(), which would be null
    // without this layout.
    group->setLayout(new QVBoxLayout);
    layout->addWidget(group);
    return group;
}

} // namespace

CBatchDlg::CBatchDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BATCH_DIALOG"));
    setWindowTitle(QStringLiteral("Open & Execute"));
    auto* layout = new QVBoxLayout(this);

    QGroupBox* modules = AddGroup(layout, "Choose module/s to execute", this);
    m_validationBox = AddBox(modules, "Run validation module", "ctl1029");
    m_scoringBox = AddBox(modules, "Run scoring module", "ctl1030");

    QGroupBox* info = AddGroup(layout, "Info", this);
    m_info = new QLabel(info);
    m_info->setObjectName(QStringLiteral("ctl1033"));
    m_info->setWordWrap(true);
    // A word-wrapped label has no natural width of its own, so this keeps the lines at about sixty
    // average characters in the current font.
    m_info->setMinimumWidth(m_info->fontMetrics().averageCharWidth() * 60);
    info->layout()->addWidget(m_info);

    QGroupBox* save = AddGroup(layout, "Save", this);
    m_saveStateBox = AddBox(save, "Save state file at the end", "ctl1031");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

CBatchDlg::~CBatchDlg() = default;

void CBatchDlg::OnInitDialog()
{
    // The text keeps its Windows line ends; a label breaks at the line feeds alone.
    m_info->setText(QString::fromUtf8(InfoText).remove(QLatin1Char('\r')));
    // A hidden box still takes its flag below and gives it back on OK: with m_hideScoring set and
    // m_runScoring at 1, the flag is still 1 afterwards.
    m_scoringBox->setVisible(!m_hideScoring);
    m_validationBox->setVisible(!m_hideValidation);
    m_scoringBox->setChecked(m_runScoring != 0);
    m_validationBox->setChecked(m_runValidation != 0);
    m_saveStateBox->setChecked(m_saveState != 0);
}

void CBatchDlg::DoDataExchange()
{
    // Flags come back as 0 or 1, so a flag that went in as 5 returns as 1 if its box stays ticked.
    m_runScoring = m_scoringBox->isChecked() ? 1 : 0;
    m_runValidation = m_validationBox->isChecked() ? 1 : 0;
    m_saveState = m_saveStateBox->isChecked() ? 1 : 0;
}

int CBatchDlg::DoModal()
{
    // Filling the boxes on each call lets one dialog object be shown again with changed flags.
    OnInitDialog();
    if (exec() != QDialog::Accepted)
        return ZEVO::Graphics::IDCANCEL;
    DoDataExchange();
    return ZEVO::Graphics::IDOK;
}
