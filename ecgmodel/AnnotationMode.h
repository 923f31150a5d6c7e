#pragma once

#include <cstdint>

namespace ZEVO::AnnotationMode {

// The kind of an annotation: decides how it is drawn and summarised.
enum ANNOTATION_MODE : std::int32_t {
    WAVE = 0,
    PACEMAKER_WAVES = 1,
    BEAT = 2,
    NOISE = 3,
    RHYTHM = 4,
    AMPLITUDE = 5,
    TANGENT = 6,
    MARKERS = 7,
    LEVEL = 8,
    NUMERIC = 9,
    INTERPRETATION = 10,
    CONTAINER = 11,
    UNKNOWN = 12,
};

// Display names in value order, ended by a null entry.
inline constexpr const char* const Names[] = {
    "Wave annotation",
    "Pacemaker waves annotation",
    "Beat annotation",
    "Noise annotation",
    "Rhythm annotation",
    "Amplitude annotation",
    "Tangent annotation",
    "Markers",
    "Level",
    "Numeric annotation",
    "Interpretation",
    "Container",
    "Unknown",
    nullptr,
};

constexpr bool IsValid(std::int32_t mode)
{
    return mode >= WAVE && mode <= UNKNOWN;
}

} // namespace ZEVO::AnnotationMode
