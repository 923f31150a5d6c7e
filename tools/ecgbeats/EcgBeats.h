#pragma once

#include "signalprocessing/BeatDetection.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace ZEVO {
class CECG;
}

namespace ZEVO::Tools {

// Writes the beats the synchronous detector finds in the ECG, one line each:
// "BEAT <sample index> all". Comment lines start with "#". False when no beats were found, after
// one comment line that says what left none (at most one beat, leads not in synch, a heart rate
// undefined or outside 30 to 150 per minute) and nothing else.
// progress, when given, follows the comparison of the beats' shapes.
bool PrintBeats(const CECG& ecg, std::ostream& out, const Median::ShapeProgress& progress = {});

// Progress lines on err for a comparison of beat shapes long enough to leave the user waiting
// (longWork pairs or more over all leads; shorter work says nothing): "ecgbeats: <what>comparing
// the shapes of the beats, lead L of N: P% (C of T pairs)" as each lead starts and then at each
// tenth of its pairs; the beats that came out even are compared again, and a second pass of the
// detector (on low-passed leads) says so.
// LongShapeWork pairs take some ten seconds: 12 leads of three hours at 72 beats a minute.
constexpr std::uint64_t LongShapeWork = 1000000000;
Median::ShapeProgress ShapeProgressLines(std::ostream& err, const std::string& what,
                                         std::uint64_t longWork = LongShapeWork);

// Reads a raw signal as text, one value per line, lines starting with "#" and empty lines
// skipped, into a one-lead ECG: value - zero in units of 1/unitsPerMv mV at `rate` Hz. Throws
// std::runtime_error naming the file and line of a value that does not read or does not fit
// 16 bits.
void ReadTextSignal(const std::string& path, int rate, int unitsPerMv, int zero, CECG& ecg);

// The command line: "ecgbeats FILE" (opened through the document pool, plugins already loaded)
// or "ecgbeats --rate R --units-per-mv U --zero Z FILE.txt". Returns the exit code: 0, 1 when
// the file could not be read or gave no beats, 2 for a line it refuses (with why and the usage on
// err). --help (or -h) anywhere writes the usage and the options on out and nothing else.
int RunEcgBeats(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace ZEVO::Tools
