#pragma once

#include "graphics/options/CGridOptions.h"

#include <string>

class QWidget;

namespace ZEVO::Core {
class CPropertyMap;
}
namespace ZEVO::Graphics {
class CExternalView;
}

// What the graphics page and the serial-comparison page do alike to the ECG views they embed.
namespace ZEVO::Pages {

// A visible ECG view, child of parent, named after the running program (printed on its
// screenshots), with its toolbar, panels and calipers built.
ZEVO::Graphics::CExternalView* CreatePageView(QWidget* parent);

// The paper both pages draw on: thick and thin lines every 100 ms / 20 ms and 500 µV / 100 µV,
// square thin boxes, every second thick line emphasised, captioned "50 mm/S 10 mm/mV".
ZEVO::Graphics::CGridOptions PaperGridOptions();

// Both calipers drawn in black lines; their labels keep their fill.
void BlackenCaliperLines(ZEVO::Graphics::CExternalView& view);

// The page's settings file in the "ConfigurationPath" folder of the page's properties; empty when
// the page was given no configuration folder (its settings then last only for the run).
std::string PageOptionsPath(const ZEVO::Core::CPropertyMap& page, const char* fileName);

// Reads the view's settings file at path (nothing when path is empty or names no file). A file
// that does not load leaves the view's settings as they were and logs a WARNING through the page's
// "Logger".
void LoadPageViewOptions(const ZEVO::Core::CPropertyMap& page, ZEVO::Graphics::CExternalView& view,
                         const std::string& path);

// Saves the view's settings file at path, as the page's end does (nothing when path is empty). A
// file that cannot be saved leaves its line on the debug trace and is said on standard error.
void SavePageViewOptions(ZEVO::Graphics::CExternalView& view, const std::string& path);

// Puts text into the view's information box; the texts' Windows line breaks ("\r\n") become
// plain ones.
void SetInfoText(ZEVO::Graphics::CExternalView& view, const std::string& text);

} // namespace ZEVO::Pages
