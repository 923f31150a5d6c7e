#pragma once

#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZEVO {
class CECG;
class CECGDocument;
}

// A synthetic 12-lead recording: 10 s at 500 samples per second, 200 sample units per mV, a beat
// every 0.8 s (75 bpm) whose amplitudes differ per lead, and a representative beat of 600 samples
// per lead.
struct CSyntheticEcg
{
    static constexpr int Rate = 500;
    static constexpr int Resolution = 200;
    std::vector<std::vector<short>> leads;
    std::vector<std::vector<short>> beats;
    const short* leadPointers[15] = {};
    int leadCounts[15] = {};
    const short* beatPointers[15] = {};
    int beatCounts[15] = {};

    explicit CSyntheticEcg(double seconds = 10);

    // The same as a recording of the model: twelve leads and one median of the twelve beats.
    std::unique_ptr<ZEVO::CECG> MakeEcg(const std::string& path = std::string()) const;
};

// The text of a PDF as pdftotext gives it (layout kept).
std::string PdfText(const std::string& pdf);
// The document information of a PDF as pdfinfo gives it: field name to value ("Title", "Pages",
// ...); with metadata, the XMP metadata under "Metadata".
std::map<std::string, std::string> PdfInfo(const std::string& pdf, bool metadata = false);
// The pages of a PDF as PNG files (pdftoppm) named <prefix>-<page>.png; the files written.
QStringList PdfPages(const std::string& pdf, const std::string& prefix, int dpi = 60);

// The public HL7 example read through the built HL7 reader plugin, its ECGs loaded; null when it
// does not read.
std::unique_ptr<ZEVO::CECGDocument> OpenHl7Example();
