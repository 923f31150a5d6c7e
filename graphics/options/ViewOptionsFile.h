#pragma once

#include "graphics/options/AnnModeOptions.h"
#include "graphics/options/CAnnOptions.h"
#include "graphics/options/CGridOptions.h"
#include "graphics/options/CSignalOptions.h"
#include "graphics/options/CViewOptions.h"

#include <string>

namespace ZEVO::Graphics {

// The settings a view keeps from one run to the next, in the order of its options file (a Boost
// text archive).
struct CViewOptionsFile {
    CGridOptions GridOptions;
    CSignalOptions SignalOptions;
    CAnnModeOptions AnnOptions = DefaultAnnModeOptions();
    CAnnOptions SelectedAnnotation;
    CViewOptions DisplayOptionsRhythm;
    CViewOptions DisplayOptionsRepBeat;
};

// Writes the file through a temporary file that replaces it only when complete. Throws
// std::runtime_error "Error in serialization: ..." or the file's opening error.
void SaveViewOptions(const std::string& path, const CViewOptionsFile& options);

// Reads the whole file and checks it before anything is changed: on any failure options keep
// every value they had. Throws std::runtime_error: the file's opening error or "Error in
// deserialization: ..." for a broken, truncated or foreign archive, a record of another version
// than this program writes, a grid distance of 0 or below, or a layout that cannot be drawn
// (no time or voltage per strip). Column and lead counts out of range fall back to the defaults.
void LoadViewOptions(const std::string& path, CViewOptionsFile& options);

} // namespace ZEVO::Graphics
