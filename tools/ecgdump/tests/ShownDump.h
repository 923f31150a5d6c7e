#pragma once

#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTessark_IO.h"
#include "tools/ecgdump/EcgDump.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace ZEVO::Tools::Tests {

// Every sample of the channels of an ECG (or median beat), one line each: the canonical dump keeps
// only the first samples and their sum.
inline void DumpEverySample(const CECG& ecg, const std::string& label, std::ostream& out)
{
    unsigned k = 0;
    for (const auto& channel : ecg) {
        ++k;
        std::uint64_t hash = 14695981039346656037ull;
        if (channel) {
            for (const short sample : channel->m_samples) {
                hash ^= static_cast<std::uint16_t>(sample);
                hash *= 1099511628211ull;
            }
        }
        out << "SAMPLES " << label << '.' << k << ' ' << std::hex << hash << std::dec << '\n';
    }
}

// Everything a page shows of a document, as text to compare with that of a fresh read of its file:
// the canonical dump (the header's brief values, the leads, the median beats, the annotation sets
// and their values), every sample of every lead and median beat, and the whole header tree as XML
// (the demographics, the interpretation statements, what the brief values leave out).
inline std::string ShownDump(const CECGDocument& document)
{
    std::ostringstream out;
    DumpDocument(document, out);
    out << "EXPECTED " << document.m_expectedECGs << '\n';
    unsigned n = 0;
    for (const auto& ecg : document) {
        ++n;
        if (!ecg)
            continue;
        DumpEverySample(*ecg, std::to_string(n), out);
        unsigned m = 0;
        for (const auto& median : ecg->m_medians) {
            ++m;
            if (median)
                DumpEverySample(*median, std::to_string(n) + ".M" + std::to_string(m), out);
        }
    }
    std::string header;
    CTessark_IO writer(const_cast<CAnnotatedECG*>(&document.m_annotatedECG));
    if (!writer.WriteXML(&header))
        header = "UNWRITABLE " + writer.GetLastError();
    out << "TREE\n" << header << '\n';
    return out.str();
}

// A few words on a dump: its annotation sets with their sizes, its median beats, its interpretation.
inline std::string SummaryOf(const std::string& dump)
{
    std::istringstream lines(dump);
    std::string line, sets, interpretation;
    unsigned setCount = 0, medianLeads = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("ANNSET ", 0) == 0) {
            ++setCount;
            sets += (sets.empty() ? "" : ", ") + line.substr(7);
        } else if (line.rfind("MEDIAN ", 0) == 0) {
            ++medianLeads;
        } else if (line.find(" Custom(Interpretation) ") != std::string::npos) {
            interpretation = line.substr(line.find("VALUE ") + 6);
            interpretation = interpretation.substr(0, interpretation.find(" UNIT "));
        }
    }
    return std::to_string(setCount) + " annotation sets (" + sets + "), " + std::to_string(medianLeads) +
           " median leads, interpretation " + (interpretation.empty() ? "none" : interpretation);
}

// Nothing where the dumps are equal; otherwise a summary of each and their first differing line.
inline std::string DifferenceOf(const std::string& shown, const std::string& fresh)
{
    if (shown == fresh)
        return "";
    std::istringstream a(shown), b(fresh);
    std::string lineA, lineB;
    unsigned n = 0;
    while (true) {
        ++n;
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA)
            lineA = "(end)";
        if (!moreB)
            lineB = "(end)";
        if (lineA != lineB || (!moreA && !moreB))
            break;
    }
    return "shown: " + SummaryOf(shown) + "\nfresh read: " + SummaryOf(fresh) + "\nfirst difference, line " +
           std::to_string(n) + ":\n  shown: " + lineA + "\n  fresh: " + lineB;
}

// What a fresh read of the file shows, outside the document pool: the reader that takes it makes its
// document (the header), loaded when asked.
inline std::string FreshShownDump(const std::string& path, bool loaded)
{
    std::unique_ptr<CECGDocument> document = PluginSystem::CKernel::Instance()->GetInputFileManager()->OpenFile(path, {});
    if (loaded)
        document->LoadECGs();
    return ShownDump(*document);
}

} // namespace ZEVO::Tools::Tests
