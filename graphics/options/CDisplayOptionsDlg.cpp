/*
 * Builds the display page in code, loads it from the view record and writes it back on apply. The
 * constructor creates and connects the controls and ends with OnInitDialog, which copies the
 * view's lead order into the working order m_order. A press in an order list sets the highlight
 * pair, a list index and a row; a step of the up-down control swaps leads in m_order and moves the
 * pair along. ModifyOrder then refills the lists from both. OnApply stores the switches first,
 * then checks the numbers, and hands them and the order over once all checks have passed.
 */
#include "graphics/options/CDisplayOptionsDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPainter>
#include <QStyleOption>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ZEVO::Graphics {

namespace {

bool OnlyOf(const QString& text, const QString& allowed)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!allowed.contains(c))
            return false;
    return true;
}

// The object name is the numeric id, so a control can be found by that number. Only button types
// get the text; QComboBox and QListWidget have no setText, so the test has to be made at compile
// time.
template <class T>
T* MakeControl(QWidget* parent, int id, const QString& text = QString())
{
    auto* widget = new T(parent);
    widget->setObjectName(QString::number(id));
    if constexpr (std::is_base_of_v<QAbstractButton, T>)
        widget->setText(text);
    return widget;
}

// The up-down control of the template: two arrow buttons one above the other and no text field,
// so nothing shows clipped beside them. A press on the upper half steps up, on the lower half down.
class UpDownControl final : public QSpinBox
{
public:
    explicit UpDownControl(QWidget* parent)
        : QSpinBox(parent)
    {
        lineEdit()->hide();
        // Called during construction, sizeHint resolves to this class's own override, so the
        // control is fixed at 18 by 40.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override { return {18, 40}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int half = height() / 2;
        // The lower button takes the odd pixel: at a height of 41 the upper one is 20 high and the
        // lower 21. mousePressEvent splits at the same height() / 2, so the two must change
        // together.
        const QRect buttons[] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
        for (int k = 0; k < 2; ++k) {
            QStyleOptionButton button;
            button.initFrom(this);
            button.rect = buttons[k];
            // k counts the buttons from 0 but m_pressed from 1, since 0 there means that neither
            // is down.
            button.state |= m_pressed == k + 1 ? QStyle::State_Sunken : QStyle::State_Raised;
            style()->drawControl(QStyle::CE_PushButtonBevel, &button, &painter, this);
            QStyleOption arrow;
            arrow.initFrom(this);
            arrow.rect = buttons[k].adjusted(4, 4, -4, -4);
            style()->drawPrimitive(k == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
        }
    }
    // Does not pass the press on to QSpinBox, so holding the button down gives one step and no
    // auto-repeat.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressed = event->position().y() < height() / 2 ? 1 : 2;
        update();
        m_pressed == 1 ? stepUp() : stepDown();
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        m_pressed = 0;
        update();
    }

private:
    int m_pressed = 0; // 1 the upper button, 2 the lower one
};

} // namespace

CDisplayOptionsDlg::CDisplayOptionsDlg(CViewOptions& view, QWidget* parent)
    : CPropertyPage(QStringLiteral("Display Options"), parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("DISPLAYOPTIONSDIALOG"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top);

    auto* superimposition = new QGroupBox(QStringLiteral("SuperImposition"), this);
    auto* superLayout = new QVBoxLayout(superimposition);
    m_superimposed = MakeControl<QCheckBox>(superimposition, 257, QStringLiteral("Enabled"));
    m_global = MakeControl<QCheckBox>(superimposition, 501,
                               QStringLiteral("Show global annotation also when superimposition is toggled off"));
    superLayout->addWidget(m_superimposed);
    superLayout->addWidget(m_global);
    top->addWidget(superimposition);

    auto* middle = new QVBoxLayout;
    auto* pulse = new QGroupBox(QStringLiteral("Calibration Pulse"), this);
    auto* pulseLayout = new QVBoxLayout(pulse);
    // The two radio buttons exclude each other because they share a parent, the group box. The
    // same goes for Above and Below in theirs; under different parents both could be checked at
    // once.
    m_into = MakeControl<QRadioButton>(pulse, 253, QStringLiteral("Into ECG"));
    m_out = MakeControl<QRadioButton>(pulse, 254, QStringLiteral("Out ECG"));
    pulseLayout->addWidget(m_into);
    pulseLayout->addWidget(m_out);
    middle->addWidget(pulse);
    auto* bars = new QGroupBox(QStringLiteral("Scroll bars"), this);
    auto* barsLayout = new QVBoxLayout(bars);
    m_vertBars = MakeControl<QCheckBox>(bars, 255, QStringLiteral("Show vert bars"));
    m_horBars = MakeControl<QCheckBox>(bars, 237, QStringLiteral("Show hor bars"));
    barsLayout->addWidget(m_vertBars);
    barsLayout->addWidget(m_horBars);
    middle->addWidget(bars);
    top->addLayout(middle);

    auto* organisation = new QGroupBox(QStringLiteral("Display organization"), this);
    auto* orgLayout = new QVBoxLayout(organisation);
    m_toolbar = MakeControl<QCheckBox>(organisation, 256, QStringLiteral("Show toolbar"));
    m_timeline = MakeControl<QCheckBox>(organisation, 261, QStringLiteral("Show timeline"));
    m_above = MakeControl<QRadioButton>(organisation, 526, QStringLiteral("Above ECG"));
    m_below = MakeControl<QRadioButton>(organisation, 527, QStringLiteral("Below ECG"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_toolbar, m_timeline, m_above, m_below})
        orgLayout->addWidget(w);
    top->addWidget(organisation);

    auto* parameters = new QGroupBox(QStringLiteral("Visualization parameters"), this);
    auto* paramLayout = new QGridLayout(parameters);
    m_leads = MakeControl<QLineEdit>(parameters, 258);
    m_seconds = MakeControl<QLineEdit>(parameters, 259);
    m_millivolts = MakeControl<QLineEdit>(parameters, 260);
    m_columns = MakeControl<QComboBox>(parameters, 268);
    // An entry's index plus 1 is the column count. The entries go in before currentIndexChanged is
    // connected, because adding the first one changes the index and would run ModifyOrder while
    // the lists do not exist yet.
    m_columns->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    m_upDown = MakeControl<UpDownControl>(parameters, 264);
    // A spin box starts with the range 0 to 99, in which a step down from 0 would change nothing
    // and send no signal.
    m_upDown->setRange(-1000000, 1000000);
    paramLayout->addWidget(new QLabel(QStringLiteral("# of Leads"), parameters), 0, 0);
    paramLayout->addWidget(m_leads, 0, 1);
    paramLayout->addWidget(new QLabel(QStringLiteral("# of seconds"), parameters), 1, 0);
    paramLayout->addWidget(m_seconds, 1, 1);
    paramLayout->addWidget(new QLabel(QStringLiteral("# of millivolts"), parameters), 2, 0);
    paramLayout->addWidget(m_millivolts, 2, 1);
    paramLayout->addWidget(new QLabel(QStringLiteral("# of columns"), parameters), 3, 0);
    paramLayout->addWidget(m_columns, 3, 1);
    paramLayout->addWidget(m_upDown, 4, 1, Qt::AlignRight);
    auto* orderBox = new QVBoxLayout;
    orderBox->addWidget(new QLabel(QStringLiteral("Leads visualization order per column"), parameters));
    auto* listsRow = new QHBoxLayout;
    const int ids[] = {262, 265, 266, 267};
    for (int k = 0; k < 4; ++k) {
        auto* list = MakeControl<QListWidget>(parameters, ids[k]);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setMinimumHeight(140);
        m_lists[static_cast<std::size_t>(k)] = list;
        listsRow->addWidget(list);
        connect(list, &QListWidget::itemPressed, this, [this, k, list](QListWidgetItem* item) { OnClickList(k, list->row(item)); });
        // Mouse presses arrive at the viewport and not at the list widget itself, so the filter
        // has to sit there.
        list->viewport()->installEventFilter(this);
    }
    orderBox->addLayout(listsRow);
    paramLayout->addLayout(orderBox, 0, 2, 5, 1);
    outer->addWidget(parameters);

    connect(m_columns, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() {
        // The pair refers to the old split into columns and would point at another lead after the
        // change.
        m_highlightList = m_highlightRow = -1;
        ModifyOrder();
    });
    // Only enables or disables the two buttons; the chosen side stays checked while the time line
    // is off.
    connect(m_timeline, &QCheckBox::toggled, this, [this](bool on) {
        m_above->setEnabled(on);
        m_below->setEnabled(on);
    });
    // The up-down control beside the lists moves the highlighted lead: up earlier, down later.
    connect(m_upDown, &QSpinBox::valueChanged, this, [this](int value) {
        if (value == 0)
            return;
        const QSignalBlocker blocker(m_upDown);
        OnDeltaposSpinOrder(value > 0 ? -1 : 1);
        // Back to 0 so that the sign of the next value tells the direction: up gives 1, down gives
        // -1. If 1 were left standing, the next step down would give 0 and be ignored above.
        m_upDown->setValue(0);
    });
    OnInitDialog();
}

// Reads everything afresh from the view, so calling it again drops changes that were not applied,
// the working order included.
void CDisplayOptionsDlg::OnInitDialog()
{
    const int settings = m_view.Settings;
    (settings & CViewOptions::PULSE_INTO_ECG ? m_into : m_out)->setChecked(true);
    m_horBars->setChecked(settings & CViewOptions::HORIZONTAL_SCROLLBAR);
    m_vertBars->setChecked(settings & CViewOptions::VERTICAL_SCROLLBAR);
    m_toolbar->setChecked(settings & CViewOptions::TOOLBAR);
    // Either side's bit means that the time line is shown. With neither set, Below is checked but
    // disabled, so a side is already chosen when the user turns the time line on.
    const bool timeline = settings & (CViewOptions::TIMELINE_ABOVE | CViewOptions::TIMELINE_BELOW);
    m_timeline->setChecked(timeline);
    (settings & CViewOptions::TIMELINE_ABOVE ? m_above : m_below)->setChecked(true);
    // Needed besides the toggled connection, which stays silent when setChecked does not change
    // the box, as on a first load with the time line off.
    m_above->setEnabled(timeline);
    m_below->setEnabled(timeline);
    m_superimposed->setChecked(m_view.Superimposed);
    m_global->setChecked(m_view.GblAnnOnSupImpOFF);
    m_leads->setText(QString::asprintf("%i", m_view.LeadPerColumn));
    // asprintf writes a dot whatever the locale, which is the one separator OnApply accepts.
    m_seconds->setText(QString::asprintf("%.2f", static_cast<double>(m_view.SecondsPerLead)));
    m_millivolts->setText(QString::asprintf("%.2f", static_cast<double>(m_view.MilliVoltsPerLead)));
    // Without the blocker a changed index would run ModifyOrder at once, with the order from
    // before this load.
    const QSignalBlocker blocker(m_columns);
    // Keeps the index within the four entries: 0 columns in the record shows as 1, and 6 shows as
    // 4.
    m_columns->setCurrentIndex(std::clamp<int>(m_view.Columns, 1, 4) - 1);
    m_order = m_view.LeadOrder;
    m_highlightList = m_highlightRow = -1;
    ModifyOrder();
}

void CDisplayOptionsDlg::ModifyOrder()
{
    const std::size_t n = m_order.size();
    const std::size_t c = static_cast<std::size_t>(m_columns->currentIndex() + 1);
    for (std::size_t k = 0; k < 4; ++k) {
        QListWidget* list = m_lists[k];
        list->clear();
        list->setVisible(k < c);
        if (k >= c)
            continue;
        // Multiplying before dividing makes each list begin where the previous one ends, so no
        // lead is lost or shown twice. With 12 leads in 3 columns the bounds are 0, 4, 8 and 12.
        const std::size_t from = n * k / c, to = n * (k + 1) / c;
        for (std::size_t i = from; i < to; ++i)
            list->addItem(QString::fromStdString(m_order[i].m_label));
    }
    // Clearing the lists has dropped their selection, so the mark is put back from the members,
    // provided its column is still shown.
    if (m_highlightList >= 0 && m_highlightList < static_cast<int>(c)) {
        QListWidget* list = m_lists[static_cast<std::size_t>(m_highlightList)];
        if (m_highlightRow < 0 && list->count() > 0) {
            const QModelIndex first = list->model()->index(0, 0), last = list->model()->index(list->count() - 1, 0);
            // Single selection restricts what the user can pick, not the selection model, so all
            // rows can be marked here.
            list->selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::Select);
        }
        else if (m_highlightRow < list->count())
            list->setCurrentRow(m_highlightRow);
    }
}

bool CDisplayOptionsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A click beside the rows of an order list highlights the whole list (row -1).
    if (event->type() == QEvent::MouseButtonPress)
        for (std::size_t k = 0; k < m_lists.size(); ++k)
            if (watched == m_lists[k]->viewport() &&
                !m_lists[k]->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                OnClickList(static_cast<int>(k), -1);
                return true; // the list would clear the marks again
            }
    return CPropertyPage::eventFilter(watched, event);
}

// Only records the mark; the refill draws it and at the same time removes the mark from the other
// lists.
void CDisplayOptionsDlg::OnClickList(int list, int row)
{
    m_highlightList = list;
    m_highlightRow = row;
    ModifyOrder();
}

void CDisplayOptionsDlg::OnDeltaposSpinOrder(int change)
{
    const int rows = m_lists[0]->count();
    const int n = static_cast<int>(m_order.size());
    // Position in m_order of the marked lead: with 12 leads in two columns, row 0 of list 1 is 6 *
    // 1 + 0 = 6.
    const int p = rows * m_highlightList + m_highlightRow;
    // Nothing moves when nothing is marked or when a whole list is, since its row is -1.
    if (m_highlightList < 0 || m_highlightRow < 0 || p < 0 || p >= n)
        return;
    const int rowsHere = m_lists[static_cast<std::size_t>(m_highlightList)]->count();
    if (change > 0) {
        if (p == n - 1)
            return;
        std::swap(m_order[static_cast<std::size_t>(p)], m_order[static_cast<std::size_t>(p + 1)]);
        // The mark follows the lead. With 12 leads in two columns, moving row 5 of list 0 later
        // swaps positions 5 and 6, and the mark goes to row 0 of list 1.
        if (m_highlightRow + 1 < rowsHere) {
            ++m_highlightRow;
        } else {
            ++m_highlightList;
            m_highlightRow = 0;
        }
    } else if (change < 0) {
        if (p == 0)
            return;
        std::swap(m_order[static_cast<std::size_t>(p)], m_order[static_cast<std::size_t>(p - 1)]);
        // The mirror case: from row 0 of list 1 the lead goes to position 5, and the mark to the
        // last row of list 0.
        if (m_highlightRow > 0) {
            --m_highlightRow;
        } else {
            --m_highlightList;
            m_highlightRow = m_lists[static_cast<std::size_t>(m_highlightList)]->count() - 1;
        }
    }
    ModifyOrder();
}

bool CDisplayOptionsDlg::OnApply()
{
    // The steps below can only set bits, so the old ones are cleared first. Bits outside the mask,
    // such as 0xF000, keep their values.
    int settings = m_view.Settings & ~(0x000F | 0x00F0 | 0x0F00 | 0xF0000);
    settings |= m_into->isChecked() ? CViewOptions::PULSE_INTO_ECG : CViewOptions::PULSE_OUT_ECG;
    if (m_horBars->isChecked())
        settings |= CViewOptions::HORIZONTAL_SCROLLBAR;
    if (m_vertBars->isChecked())
        settings |= CViewOptions::VERTICAL_SCROLLBAR;
    if (m_toolbar->isChecked())
        settings |= CViewOptions::TOOLBAR;
    if (m_timeline->isChecked())
        settings |= m_above->isChecked() ? CViewOptions::TIMELINE_ABOVE : CViewOptions::TIMELINE_BELOW;
    m_view.Settings = settings;
    m_view.Superimposed = m_superimposed->isChecked();
    m_view.GblAnnOnSupImpOFF = m_global->isChecked();

    const QString leads = m_leads->text(), seconds = m_seconds->text(), millivolts = m_millivolts->text();
    // Text with other characters counts as 0, and toInt also gives 0 for a number too large for an
    // int, so the range check refuses both.
    const int leadCount = OnlyOf(leads, QStringLiteral("0123456789")) ? leads.toInt() : 0;
    if (leadCount < 1 || leadCount > 12) {
        ShowMessage(QStringLiteral("The selected # of leads is invalid (must be 1 to 12)!"));
        return false;
    }
    bool ok = false;
    const double secondsValue = OnlyOf(seconds, QStringLiteral("0123456789.")) ? seconds.toDouble(&ok) : 0.0;
    if (!ok || secondsValue < 0.01 || secondsValue > 3600.0) {
        ShowMessage(QStringLiteral("The selected # of seconds is invalid (must be 0.01 to 3600)!"));
        return false;
    }
    // ok is still true from the seconds; without the reset it would speak for the wrong field when
    // the conversion is skipped.
    ok = false;
    const double millivoltsValue = OnlyOf(millivolts, QStringLiteral("0123456789.")) ? millivolts.toDouble(&ok) : 0.0;
    if (!ok || millivoltsValue < 0.01 || millivoltsValue > 30.0) {
        ShowMessage(QStringLiteral("The selected # of millivolts is invalid (must be 0.01 to 30)!"));
        return false;
    }
    const int columns = m_columns->currentIndex() + 1;
    // Of 10 leads, 2 columns are accepted (remainder 0) and 4 are refused (remainder 2). The index
    // runs from 0 to 3, so the divisor is at least 1.
    if (leadCount % columns != 0) {
        ShowMessage(QStringLiteral("The selected # of leads must be a multiple of the # of columns!"));
        return false;
    }
    // From here on nothing can be refused, so numbers, columns and order change together or not at
    // all.
    m_view.LeadPerColumn = leadCount;
    m_view.SecondsPerLead = static_cast<float>(secondsValue);
    m_view.MilliVoltsPerLead = static_cast<float>(millivoltsValue);
    m_view.Columns = static_cast<std::int16_t>(columns);
    m_view.LeadOrder = m_order;
    return true;
}

} // namespace ZEVO::Graphics
