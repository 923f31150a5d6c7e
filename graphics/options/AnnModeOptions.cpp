/*
 * Builds the starting options map from a fixed table, one row per kind, with colours packed as
 * 0x00BBGGRR, so 0xFF0000 is blue and 0xFF red.
 */
#include "graphics/options/AnnModeOptions.h"

#include <cstdint>

namespace ZEVO::Graphics {

CAnnModeOptions DefaultAnnModeOptions()
{
    using namespace ZEVO::AnnotationMode;
    struct Row {
        ANNOTATION_MODE mode;
        std::uint32_t region;
        std::uint32_t caliper;
        bool hasRegion;
    };
    static constexpr Row Rows[] = {
        {WAVE, 0xA0A0A0, 0xFF0000, true},      {PACEMAKER_WAVES, 0xA0A0A0, 0xFF, true},
        {BEAT, 0xFFFF, 0xFF0000, true},        {NOISE, 0x828282, 0, true},
        {RHYTHM, 0xFFFF, 0x1E7DE6, true},      {AMPLITUDE, 0xFFFF80, 0xFF00, true},
        {TANGENT, 0xD7D7D7, 0xFF0000, false},  {LEVEL, 0xFFFF00, 0xFF00, false},
        {MARKERS, 0xFFFF00, 0xFF0000, false},
    };
    CAnnModeOptions options;
    for (const Row& row : Rows) {
        // The constructor sets the fields that the table does not hold: the entry starts with
        // State 2, calipers shown and labels hidden.
        CAnnOptions entry;
        entry.RegionColor = row.region;
        entry.CaliperColor = row.caliper;
        entry.DisplayRegion = row.hasRegion;
        entry.HasRegion = row.hasRegion;
        options.emplace(row.mode, entry);
    }
    return options;
}

} // namespace ZEVO::Graphics
