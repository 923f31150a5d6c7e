#pragma once

#include <cstddef>
#include <cstdint>

// The records exchanged with the outside Glasgow interpretation library (mgrilib.so), in native
// layout: the fields in the order the library expects, pointers at native width. Whatever stands in
// for the library is built against this header. Every block is zero-filled when allocated.
namespace ZEVO::Fiducials::Glasgow {

inline constexpr int LeadSlots = 15;            // lead pointers; the first 12 carry buffers
inline constexpr int StandardLeads = 12;        // I, II, III, aVR, aVL, aVF, V1 .. V6
inline constexpr int SamplesPerLead = 5000;     // 10 s at 500 Hz
inline constexpr int SampleRate = 500;          // Hz
inline constexpr std::size_t HeaderSize = 324;  // bytes of the header block
inline constexpr std::int32_t NoisyLeadCheckFlag = 0x2000;
inline constexpr std::size_t MatrixSize = 1410; // bytes of the measurement matrix the binding reads

// Three pointers that the library may fill with memory of its own heap; the binding gives them back
// to that heap (the library's `free`) when it drops the record.
struct LibraryBlock
{
    std::int16_t state; // 0: the lead-check results of the top block are valid
    void* allocated[3];
};

struct InputRecord
{
    std::int32_t flags;          // NoisyLeadCheckFlag asks for the noisy-lead check
    std::int16_t leadINoisy;     // written by the noisy-lead check; non-zero drops lead I
    std::int16_t leadIINoisy;    // likewise for lead II
    std::int16_t reserved8;
    std::int16_t reserved10;
    unsigned char* header;       // HeaderSize bytes, layout in the binding
    std::int16_t leadMask;       // bit k: standard lead k present
    std::int16_t reserved18;
    unsigned char* block12;      // 12 bytes, all 0
    LibraryBlock* library;
    std::int16_t** leads;        // LeadSlots pointers; buffer i holds the i-th present lead
    unsigned char reserved32[16];
};

struct StatementCode
{
    std::int8_t group;
    std::int8_t variant;
    std::int16_t code; // group 0 with code 0: an empty code
};

inline bool IsEmpty(const StatementCode& code)
{
    return code.group == 0 && code.code == 0;
}

struct StatementList
{
    std::int16_t reserved0;
    std::int16_t count;
    const StatementCode* codes;
};

// Written by GriAnalysed; the list and the matrix stay the library's.
struct ResultRecord
{
    const StatementList* statements;
    const std::int16_t* matrix; // MatrixSize bytes of int16 values, -32768: not measured
    unsigned char reserved[36];
};

// The library's entry points (C calling convention).
using ScaleLeadDataFunction = void (*)(std::int16_t** leads, std::int16_t leadMask, int samples,
                                       std::int16_t* resolutions, int target);
using NoisyLeadCheckFunction = void (*)(InputRecord* input);
using EnhanceLSBFunction = void (*)(std::int16_t** leads, std::int16_t leadMask, int samples, std::int16_t* value);
using AnalyseFunction = int (*)(InputRecord* input, ResultRecord* result);
using VersionFunction = const char* (*)();
using FreeFunction = void (*)(void*);

} // namespace ZEVO::Fiducials::Glasgow
