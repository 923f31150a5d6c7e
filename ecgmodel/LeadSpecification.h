#pragma once

#include <cstdint>

namespace ZEVO::LeadSpecification {

// Lead codes as stored in files and in every lead identity.
enum LEAD_SPECIFICATION : std::int32_t {
    LEAD_NOT_PRESENT = -9, // no particular lead; also a value combined over all leads
    UNKNOWN = 0,
    GENERIC_BIPOLAR = 1,
    X_BIPOLAR = 2,
    Y_BIPOLAR = 3,
    Z_BIPOLAR = 4,
    I = 5,
    II = 6,
    III = 7,
    AVR = 8,
    AVL = 9,
    AVF = 10,
    V1 = 11,
    V2 = 12,
    V3 = 13,
    V4 = 14,
    V5 = 15,
    V6 = 16,
    ES = 17,
    AS = 18,
    AI = 19,
    C1 = 20,
    C2 = 21,
    C3 = 22,
    C4 = 23,
    C5 = 24,
    C6 = 25,
    CUSTOM = 26,      // an ordinary table entry named "Custom", not the custom lead
    CUSTOM_LEAD = 27, // a lead whose identity is its own label; no table entry
};

// Display names of the codes 0 to 26, in code order, ended by a null entry.
inline constexpr const char* const Names[] = {
    "Unknown", "Generic Bipolar", "X Bipolar", "Y Bipolar", "Z Bipolar",
    "I", "II", "III", "aVR", "aVL", "aVF",
    "V1", "V2", "V3", "V4", "V5", "V6",
    "ES", "AS", "AI",
    "C1", "C2", "C3", "C4", "C5", "C6",
    "Custom",
    nullptr,
};

inline constexpr const char* NotPresentName = "Lead not present";

// True for the codes a lead identity may carry: -9 and 0 to 27.
constexpr bool IsValid(std::int32_t code)
{
    return code == LEAD_NOT_PRESENT || (code >= UNKNOWN && code <= CUSTOM_LEAD);
}

// True for the codes that have an entry in Names (0 to 26).
constexpr bool HasName(std::int32_t code)
{
    return code >= UNKNOWN && code <= CUSTOM;
}

} // namespace ZEVO::LeadSpecification
