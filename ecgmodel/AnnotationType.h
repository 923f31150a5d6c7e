#pragma once

#include "ecgmodel/AnnotationMode.h"

#include <cstdint>

namespace ZEVO::AnnotationType {

// Annotation codes. The markers 0 to 15 mark single points, the waves 16 to 27 are
// intervals between an onset and an offset, 28 to 33 amplitudes, 34 to 37 the QT tangent
// construction, 38 to 49 measured values; 52 is the custom annotation that carries its
// own label and kind.
enum ANNOTATION_TYPE : std::int32_t {
    P_ONSET = 0,
    P_OFFSET = 1,
    Q_ONSET = 2,
    Q_OFFSET = 3,
    R_ONSET = 4,
    R_OFFSET = 5,
    S_ONSET = 6,
    S_OFFSET = 7,
    T_ONSET = 8,
    T_OFFSET = 9,
    R_MAX = 10,
    T_MAX = 11,
    P_MAX = 12,
    Q_MAX = 13,
    S_MAX = 14,
    ISOELECTRIC = 15,
    PR_WAVE = 16,
    QRS_WAVE = 17,
    QT_WAVE = 18,
    RR_WAVE = 19,
    PP_WAVE = 20,
    JT_WAVE = 21,
    ST_WAVE = 22,
    PDUR_WAVE = 23,
    QDUR_WAVE = 24,
    RDUR_WAVE = 25,
    SDUR_WAVE = 26,
    TDUR_WAVE = 27,
    ST_AMP = 28,
    T_AMP = 29,
    Q_AMP = 30,
    R_AMP = 31,
    S_AMP = 32,
    P_AMP = 33,
    QT_TANGENT = 34,
    TANGENT_Q_ONSET = 35,
    TANGENT_BASELINE = 36,
    TANGENT_LINE = 37,
    HR = 38,
    RR = 39,
    PP = 40,
    PDUR = 41,
    PR = 42,
    QRS = 43,
    QT = 44,
    QTCB = 45,
    QTCF = 46,
    P_AXIS = 47,
    R_AXIS = 48,
    T_AXIS = 49,
    INTERPRETATION_STATEMENT = 50,
    INTERPRETATION_SUMMARY = 51,
    CUSTOM = 52,
};

// Display names by code, ended by a null entry.
inline constexpr const char* const Names[] = {
    "P onset", "P offset", "Q onset", "Q offset", "R onset", "R offset",
    "S onset", "S offset", "T onset", "T offset", "R Max", "T Max",
    "P Max", "Q Max", "S Max", "Isoelectric",
    "PR", "QRS", "QT", "RR", "PP", "JT", "ST", "Pdur", "Qdur", "Rdur", "Sdur", "Tdur",
    "STamp", "Tamp", "Qamp", "Ramp", "Samp", "Pamp",
    "QT (tangent)", "Q onset", "Baseline", "Tangent",
    "HR", "RR", "PP", "Pdur", "PR", "QRS", "QT", "QTcB", "QTcF",
    "P Axis", "R Axis", "T Axis",
    "Interpretation Statement", "Interpretation Summary",
    "Custom",
    nullptr,
};

// The kind of each code, parallel to Names.
inline constexpr AnnotationMode::ANNOTATION_MODE Modes[] = {
    AnnotationMode::MARKERS, AnnotationMode::MARKERS, AnnotationMode::MARKERS,
    AnnotationMode::MARKERS, AnnotationMode::MARKERS, AnnotationMode::MARKERS,
    AnnotationMode::MARKERS, AnnotationMode::MARKERS, AnnotationMode::MARKERS,
    AnnotationMode::MARKERS, AnnotationMode::MARKERS, AnnotationMode::MARKERS,
    AnnotationMode::MARKERS, AnnotationMode::MARKERS, AnnotationMode::MARKERS,
    AnnotationMode::MARKERS,
    AnnotationMode::WAVE, AnnotationMode::WAVE, AnnotationMode::WAVE, AnnotationMode::WAVE,
    AnnotationMode::WAVE, AnnotationMode::WAVE, AnnotationMode::WAVE, AnnotationMode::WAVE,
    AnnotationMode::WAVE, AnnotationMode::WAVE, AnnotationMode::WAVE, AnnotationMode::WAVE,
    AnnotationMode::AMPLITUDE, AnnotationMode::AMPLITUDE, AnnotationMode::AMPLITUDE,
    AnnotationMode::AMPLITUDE, AnnotationMode::AMPLITUDE, AnnotationMode::AMPLITUDE,
    AnnotationMode::CONTAINER,
    AnnotationMode::TANGENT, AnnotationMode::TANGENT, AnnotationMode::TANGENT,
    AnnotationMode::NUMERIC, AnnotationMode::NUMERIC, AnnotationMode::NUMERIC,
    AnnotationMode::NUMERIC, AnnotationMode::NUMERIC, AnnotationMode::NUMERIC,
    AnnotationMode::NUMERIC, AnnotationMode::NUMERIC, AnnotationMode::NUMERIC,
    AnnotationMode::NUMERIC, AnnotationMode::NUMERIC, AnnotationMode::NUMERIC,
    AnnotationMode::INTERPRETATION, AnnotationMode::INTERPRETATION,
    AnnotationMode::UNKNOWN,
};

static_assert(sizeof(Names) / sizeof(Names[0]) == CUSTOM + 2);
static_assert(sizeof(Modes) / sizeof(Modes[0]) == CUSTOM + 1);

constexpr bool IsValid(std::int32_t code)
{
    return code >= P_ONSET && code <= CUSTOM;
}

} // namespace ZEVO::AnnotationType
