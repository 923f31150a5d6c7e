#pragma once

#include "graphics/report/CReportOptions.h"

#include <QSize>

#include <string>

class CAnnotatedECG;
class QPainter;

namespace ZEVO {
class CECG;
}

namespace ZEVO::Graphics {

// Draws page `page` (from 1) of the report on dc: pageSize in device pixels, paperSize in
// micrometres (CReportOptions::A4 or Letter). Pages whose blocks do not come from the recording
// show the ECG's representative beat `repBeat`. header may be null. Draws nothing for a page
// number outside the report.
void PrintPageOfReport(QPainter* dc, QSize pageSize, QSize paperSize, const ZEVO::CECG& ecg, CAnnotatedECG* header,
                       CReportOptions& options, int page, int repBeat);

// Prints every page on the named printer (a system printer or a built-in PDF printer), landscape
// for this job. Throws std::runtime_error "Unable to open printer" or "Unable to open and use the
// printer".
void PrintReport(const ZEVO::CECG& ecg, CAnnotatedECG* header, CReportOptions& options, int repBeat,
                 std::string printerName);

// Prints the report as the PDF file folder/fileName through the PDFCreator printer's automatic
// saving, whose four settings are restored afterwards on every way out. An empty file name makes
// a name beside the recording that no file has yet. A PDF already at that path is replaced once
// the new one is whole; a print that fails leaves it as it was. Throws the errors of PrintReport,
// and "TIMEOUT: impossible to finish the printing job" when the print wrote no PDF at that path.
void PrintPDFReport(std::string folder, std::string fileName, const ZEVO::CECG& ecg, CAnnotatedECG* header,
                    CReportOptions& options, int repBeat, std::string printerName);

// A PDF path in folder, named after stem, that no file has yet: stem_report.pdf, then
// stem_report_2.pdf and on.
std::string UniqueReportPath(const std::string& folder, const std::string& stem);

} // namespace ZEVO::Graphics
