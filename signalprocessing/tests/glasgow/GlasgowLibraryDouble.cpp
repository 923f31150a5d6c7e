// A stand-in for the outside interpretation library, built by the tests in several kinds
// (GLASGOW_DOUBLE_KIND): "good" answers with three statements and a measurement matrix, "failing"
// refuses the analysis, "noisy" reports lead I as noisy, "incomplete" lacks GriVersiond.
#include "signalprocessing/tests/glasgow/GlasgowLibraryDouble.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace ZEVO::Fiducials::Glasgow;

namespace {

constexpr std::string_view Kind = GLASGOW_DOUBLE_KIND;

GlasgowDoubleReceived g_received;

const StatementCode GoodCodes[] = {{17, 1, 1}, {0, 0, 0}, {9, 1, 12368}, {1, 1, 1}};
const StatementList GoodList = {0, 4, GoodCodes};
const StatementCode NoisyCodes[] = {{1, 1, 1}};
const StatementList NoisyList = {0, 1, NoisyCodes};

std::int16_t g_matrix[MatrixSize / 2];
void* g_lastAllocated = nullptr;

void FillMatrix()
{
    for (std::size_t i = 0; i < MatrixSize / 2; ++i)
        g_matrix[i] = static_cast<std::int16_t>(i % 97);
    g_matrix[0] = -32768;  // P onset of lead I not measured
    g_matrix[1260 / 2] = 60;  // QRS frontal axis
    g_matrix[1354 / 2] = 72;  // display heart rate
    g_matrix[1362 / 2] = 0x05; // P waves found, default gender used
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) const GlasgowDoubleReceived* GriDoubleReceived()
{
    return &g_received;
}

// The library's own free, through which it expects its memory back: counts what comes back. Memory
// it never handed out, or handed back twice, ends the program as a C runtime would.
__attribute__((visibility("default"))) void free(void* memory)
{
    if (!memory)
        return;
    if (memory != g_lastAllocated)
        std::abort();
    ++g_received.released;
    delete[] static_cast<unsigned char*>(memory);
    g_lastAllocated = nullptr;
}

__attribute__((visibility("default"))) void GRIScaleLeadDatad(std::int16_t** leads, std::int16_t leadMask, int samples,
                                                              std::int16_t* resolutions, int)
{
    g_received.scaleLeadMask = leadMask;
    std::memcpy(g_received.resolutions, resolutions, sizeof g_received.resolutions);
    for (int i = 0; i < StandardLeads; ++i)
        std::memcpy(g_received.leads[i], leads[i], sizeof(std::int16_t) * static_cast<std::size_t>(samples));
}

__attribute__((visibility("default"))) void GRINoisyLeadCheckd(InputRecord* input)
{
    // Its memory stays in the record's block from one analysis of the record to the next.
    if (!input->library->allocated[0]) {
        g_lastAllocated = new unsigned char[64];
        input->library->allocated[0] = g_lastAllocated;
        ++g_received.allocated;
    }
    if (Kind == "noisy")
        input->leadINoisy = 1;
}

__attribute__((visibility("default"))) void GRIEnhanceLSBd(std::int16_t**, std::int16_t, int, std::int16_t* value)
{
    *value = 5;
}

__attribute__((visibility("default"))) int GriAnalysed(InputRecord* input, ResultRecord* result)
{
    ++g_received.analyses;
    std::memcpy(g_received.header, input->header, HeaderSize);
    g_received.analysedLeadMask = input->leadMask;
    g_received.analysedFlags = input->flags;
    if (Kind == "failing")
        return 7;
    FillMatrix();
    result->statements = Kind == "noisy" ? &NoisyList : &GoodList;
    result->matrix = g_matrix;
    return 0;
}

#ifndef GLASGOW_DOUBLE_INCOMPLETE
__attribute__((visibility("default"))) const char* GriVersiond()
{
    return "double 1.0";
}
#endif
}
