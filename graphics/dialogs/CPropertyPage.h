#pragma once

#include "controls/PlainText.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace ZEVO::Graphics {

// One page of a settings sheet: it edits its records in place when the sheet applies it.
class CPropertyPage : public QWidget
{
public:
    // The title is copied; the tab shows it.
    explicit CPropertyPage(const QString& title, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setWindowTitle(title);
    }

    // Writes the page's controls into its records; false when a value is refused (the records
    // keep what they had).
    virtual bool OnApply() { return true; }

    // Where the page's messages go instead of a message box (tests); empty: a message box.
    std::function<void(const QString&)> MessageHook;
    // Answers the colour dialog in its place (tests): the colour chosen, or none for Cancel.
    std::function<std::optional<std::uint32_t>(std::uint32_t initial)> ColourHook;

protected:
    // A warning with an OK button, captioned with the page's title.
    void ShowMessage(const QString& text)
    {
        if (MessageHook) {
            MessageHook(text);
            return;
        }
        ZEVO::Controls::ShowMessageBox(this, QMessageBox::Warning, windowTitle(), text);
    }

    // The standard colour dialog preselected with initial (0x00BBGGRR); none when cancelled.
    std::optional<std::uint32_t> ChooseColour(std::uint32_t initial);
};

} // namespace ZEVO::Graphics
