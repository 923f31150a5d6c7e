#pragma once

#include "signalprocessing/GlasgowRecords.h"

#include <cstdint>

// What the library double kept of its last calls, for the tests to check what the binding sent.
struct GlasgowDoubleReceived
{
    unsigned char header[ZEVO::Fiducials::Glasgow::HeaderSize]; // as GriAnalysed got it
    std::int16_t scaleLeadMask;                                  // as GRIScaleLeadDatad got it
    std::int16_t analysedLeadMask;                               // as GriAnalysed got it
    std::int32_t analysedFlags;
    std::int16_t resolutions[ZEVO::Fiducials::Glasgow::LeadSlots];
    std::int16_t leads[ZEVO::Fiducials::Glasgow::StandardLeads][ZEVO::Fiducials::Glasgow::SamplesPerLead];
    int analyses;  // calls of GriAnalysed
    int allocated; // blocks handed out through the library block
    int released;  // of those, given back through the library's free
};

using GlasgowDoubleReceivedFunction = const GlasgowDoubleReceived* (*)();
