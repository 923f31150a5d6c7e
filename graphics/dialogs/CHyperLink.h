#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QWidget;

namespace ZEVO::Graphics {

// Turns a text label into a link: link colour (purple once followed), underlined while the mouse
// is over it, a hand cursor, and its target opened on a click or on the space key. Only http,
// https and mailto targets are opened. The link object must outlive its label.
class CHyperLink : public QObject
{
    Q_OBJECT

public:
    CHyperLink();
    CHyperLink(const CHyperLink& other);
    ~CHyperLink() override;

    bool ConvertStaticToHyperlink(QLabel* label, const char* url);
    // The label is the dialog's child whose object name is "ctl" followed by controlId.
    bool ConvertStaticToHyperlink(QWidget* dialog, unsigned int controlId, const char* url);

    bool setURL(const char* url);
    const QString& getURL() const { return m_url; }
    bool IsVisited() const { return m_visited; }
    bool IsOver() const { return m_over; }

    // True for the targets a link may open: http, https and mailto addresses.
    static bool IsOpenableTarget(const QString& url);

    // Colours as the links show them: blue, and purple once followed.
    static const unsigned int g_crLinkColor;
    static const unsigned int g_crVisitedColor;

protected:
    virtual void OnSelect() {}
    virtual void OnDeselect() {}

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Navigate();
    void ApplyColour();
    void SetOver(bool over);

    QString m_url;
    bool m_over = false;
    bool m_visited = false;
    QLabel* m_label = nullptr;
};

// The link kind of the About box: while selected, the main window's status bar shows its target.
class CDemoLink : public CHyperLink
{
    Q_OBJECT

public:
    CDemoLink() = default;
    CDemoLink(const CDemoLink& other) = default;
    ~CDemoLink() override;

protected:
    void OnSelect() override;
    void OnDeselect() override;
};

} // namespace ZEVO::Graphics
