#pragma once

#include <QPageSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class QPagedPaintDevice;
class QPrinter;

namespace ZEVO::Core {
class CAtomicFile;
}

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

    // What a built-in PDF printer writes: the file and its document information.
    struct PdfInformation {
        std::string path;
        std::string title;
        std::string subject;
        std::string author;
        std::string creator;
        // Where the print goes until FinishPdf: the private temporary file of the PDF's atomic
        // replacement, so nobody else reads a part and a failed print leaves the old PDF as it was.
        // Shared so the information can be copied; the temporary file goes with the last copy.
        std::shared_ptr<ZEVO::Core::CAtomicFile> file;
    };

    // The printer the application prints on; empty: the system's default printer.
    static QString GetPrinterName();
    static void SelectPrinter(const QString& name);
    // 2 landscape, 1 portrait, for the next print.
    static int GetOrientation();
    static void SetOrientation(int orientation);
    // The paper of the application's printer (A4 until a set-up or a print dialog chose another).
    static QPageSize GetPageSize();
    static void SetPageSize(const QPageSize& size);
    // The paper sizes offered for the named printer.
    static QList<QPageSize> PageSizes(const QString& name);

    // The built-in PDF printers and every printer of the system.
    static QStringList AvailablePrinters();
    static bool Exists(const QString& name);
    static bool IsBuiltInPdf(const QString& name);

    // A page device for one print on the named printer, on the application's paper; null when the
    // printer cannot be had, error says why. pdf: for a built-in PDF printer, what it writes, which
    // it must be given; hand it to FinishPdf once the device is gone. A PDF file the user may not
    // write is refused ("Unable to open and use the printer") before anything is written.
    // orientation: 2 landscape, 1 portrait, for this print only; 0 takes the application's.
    static std::unique_ptr<QPagedPaintDevice> Open(const QString& name, const QString& documentName,
                                                   std::string& error, PdfInformation* pdf = nullptr,
                                                   int orientation = 0);
    // Sets a printer up for one print on the application's printer and paper, before its print
    // dialog: a built-in PDF printer becomes PDF output into the file its settings name, and pdf
    // (when given) what it writes. orientation as for Open.
    static void SetUp(QPrinter& printer, const QString& documentName, int orientation = 0,
                      PdfInformation* pdf = nullptr);
    // After the print dialog of a built-in PDF printer, before the print: the file the dialog left
    // becomes pdf.path, and the printer writes into the private temporary file that FinishPdf puts
    // in its place. False, with "Unable to open and use the printer" in error, when that file may
    // not be written; it then stays as it was.
    static bool BeginPdf(QPrinter& printer, PdfInformation& pdf, std::string& error);
    // A print dialog's choice: the printer chosen there becomes the application's printer and its
    // paper the application's paper. Printing to a file leaves the application's printer as it was.
    static void Remember(const QPrinter& printer);
    // After a print on a built-in PDF printer: the printed file must be a whole PDF; its document
    // information (and its XMP metadata) get the title, subject, author, creator and the creation
    // date, and it replaces the file at pdf.path through CAtomicFile. False when nothing whole was
    // printed or it cannot be rewritten or put in place; error says why, and the file at pdf.path
    // stays as it was (but for a disk failing while another user's file is written in place: the
    // error then names where the new PDF is kept whole).
    static bool FinishPdf(const PdfInformation& pdf, std::string& error);
    // Marks a job of the built-in PDFCreator printer as finished, as its driver does: its job
    // counter under Software\PDFCreator\Printing goes up by one.
    static void CountPdfCreatorJob();

    // True when the file exists, is not empty and begins as a PDF does.
    static bool IsPdfFile(const std::string& path);
};

} // namespace ZEVO::Graphics
