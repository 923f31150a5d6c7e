#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ZEVO {
class CECG;
}

namespace ZEVO::Tools {

// Writes the beats the synchronous detector finds in the ECG, one line each:
// "BEAT <sample index> all". Comment lines start with "#". False when no beats were found.
bool PrintBeats(const CECG& ecg, std::ostream& out);

// Reads a raw signal as text, one value per line, lines starting with "#" and empty lines
// skipped, into a one-lead ECG: value - zero in units of 1/unitsPerMv mV at `rate` Hz. Throws
// std::runtime_error naming the file and line of a value that does not read or does not fit
// 16 bits.
void ReadTextSignal(const std::string& path, int rate, int unitsPerMv, int zero, CECG& ecg);

// The command line: "ecgbeats FILE" (opened through the document pool, plugins already loaded)
// or "ecgbeats --rate R --units-per-mv U --zero Z FILE.txt". Returns the exit code.
int RunEcgBeats(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace ZEVO::Tools
