#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class QPagedPaintDevice;

namespace ZEVO::Graphics {

// The application's printer for reports: a printer of the system (CUPS) or one of the built-in
// PDF printers, which stand in for the PDF printer drivers. A built-in PDF printer takes its
// output file, title, subject and author from the registry values its driver reads, and writes
// the PDF itself, so printing to PDF works on every machine.
class CReportPrinter
{
public:
    // The built-in PDF printers, under their drivers' names.
    static const char* const Win2PDF;
    static const char* const PDFCreator;

    // The printer the application prints on; empty: the system's default printer.
    static QString GetPrinterName();
    static void SelectPrinter(const QString& name);
    // 2 landscape, 1 portrait, for the next print.
    static int GetOrientation();
    static void SetOrientation(int orientation);

    // The built-in PDF printers and every printer of the system.
    static QStringList AvailablePrinters();
    static bool Exists(const QString& name);
    static bool IsBuiltInPdf(const QString& name);

    // A page device for one print on the named printer; null when the printer cannot be had.
    // error says why. pdfPath: for a built-in PDF printer, the file it writes. orientation: 2
    // landscape, 1 portrait, for this print only; 0 takes the application's.
    static std::unique_ptr<QPagedPaintDevice> Open(const QString& name, const QString& documentName,
                                                   std::string& error, std::string* pdfPath = nullptr,
                                                   int orientation = 0);
    // Marks a job of the built-in PDFCreator printer as finished, as its driver does: its job
    // counter under Software\PDFCreator\Printing goes up by one.
    static void CountPdfCreatorJob();

    // True when the file exists, is not empty and begins as a PDF does.
    static bool IsPdfFile(const std::string& path);
};

} // namespace ZEVO::Graphics
