/*
 * Opens the paint device for a report and keeps the selected printer name and orientation for the
 * whole process, guarded by one lock. For the two built-in PDF names Open returns a PDF writer,
 * with its output file taken from the current user's registry keys; other names lead to a
 * QPrinter. It falls back on the stored orientation but not on the stored name, which the caller
 * has to pass in. Failure gives a null pointer and an error text.
 */
#include "graphics/CReportPrinter.h"

#include "core/CKeyReader.h"
#include "core/CKeyWriter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <fstream>
#include <mutex>

namespace ZEVO::Graphics {

const char* const CReportPrinter::Win2PDF = "Win2PDF";
const char* const CReportPrinter::PDFCreator = "PDFCreator";

namespace {

std::mutex g_lock;
QString g_printerName;
// 1 is portrait and Open takes other values as landscape, so landscape is the default.
int g_orientation = 2;

std::string RegistryText(const std::string& key, const std::string& name)
{
    // A read that throws gives empty text, which callers treat like a value that is set but empty.
    try {
        ZEVO::Core::CKeyReader reader(ZEVO::Core::HKEY_CURRENT_USER, key);
        unsigned long type = 0;
        return reader.QueryValue(name, type);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

QString CReportPrinter::GetPrinterName()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_printerName;
}

void CReportPrinter::SelectPrinter(const QString& name)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_printerName = name;
}

int CReportPrinter::GetOrientation()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_orientation;
}

void CReportPrinter::SetOrientation(int orientation)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_orientation = orientation;
}

QStringList CReportPrinter::AvailablePrinters()
{
    QStringList names{QString::fromLatin1(Win2PDF), QString::fromLatin1(PDFCreator)};
    names << QPrinterInfo::availablePrinterNames();
    return names;
}

bool CReportPrinter::IsBuiltInPdf(const QString& name)
{
    return name == QLatin1String(Win2PDF) || name == QLatin1String(PDFCreator);
}

bool CReportPrinter::Exists(const QString& name)
{
    // An empty name does not count as existing here, although Open accepts it for the default
    // printer.
    return !name.isEmpty() && (IsBuiltInPdf(name) || !QPrinterInfo::printerInfo(name).isNull());
}

std::unique_ptr<QPagedPaintDevice> CReportPrinter::Open(const QString& name, const QString& documentName,
                                                        std::string& error, std::string* pdfPath, int jobOrientation)
{
    // The job's own orientation wins; 0 means the stored one.
    const int chosen = jobOrientation != 0 ? jobOrientation : GetOrientation();
    const QPageLayout::Orientation orientation = chosen == 1 ? QPageLayout::Portrait : QPageLayout::Landscape;
    if (IsBuiltInPdf(name)) {
        std::string file;
        std::string title;
        std::string author;
        if (name == QLatin1String(Win2PDF)) {
            const std::string key = "Software\\Dane Prairie Systems\\Win2PDF";
            file = RegistryText(key, "PDFFileName");
            title = RegistryText(key, "PDFTitle");
            author = RegistryText(key, "PDFAuthor");
        } else {
            const std::string key = "Software\\PDFCreator\\Program";
            // The file name comes from the autosave settings alone; with autosave off it stays
            // empty and Open fails below. A relative name is joined to the folder, so /out and
            // a.pdf give /out/a.pdf, while an absolute one is kept.
            if (RegistryText(key, "UseAutosave") == "1") {
                std::string folder = RegistryText(key, "AutosaveDirectory");
                file = RegistryText(key, "AutosaveFilename");
                if (!folder.empty() && !file.empty() && file.front() != '/')
                    file = folder + (folder.back() == '/' ? "" : "/") + file;
            }
            title = documentName.toStdString();
        }
        if (file.empty()) {
            error = "No output file is set for the PDF printer " + name.toStdString();
            return nullptr;
        }
        auto writer = std::make_unique<QPdfWriter>(QString::fromStdString(file));
        writer->setResolution(300);
        // Zero margins put the origin at the paper's corner, as setFullPage does for a QPrinter
        // below.
        writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF()));
        writer->setTitle(QString::fromStdString(title.empty() ? documentName.toStdString() : title));
        writer->setCreator(QString::fromStdString(author));
        // Set only when a PDF writer is returned; otherwise the caller's string is left as it was.
        if (pdfPath)
            *pdfPath = file;
        return writer;
    }
    if (!name.isEmpty() && QPrinterInfo::printerInfo(name).isNull()) {
        error = "Unable to open printer";
        return nullptr;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!name.isEmpty())
        printer->setPrinterName(name);
    // An empty name stands for the default printer, so one has to exist.
    if (!printer->isValid() || (name.isEmpty() && QPrinterInfo::defaultPrinter().isNull())) {
        error = "Unable to open printer";
        return nullptr;
    }
    printer->setDocName(documentName);
    printer->setFullPage(true);
    printer->setPageOrientation(orientation);
    return printer;
}

void CReportPrinter::CountPdfCreatorJob()
{
    const std::string key = "Software\\PDFCreator\\Printing";
    const std::string counter = RegistryText(key, "Counter");
    long long value = 0;
    try {
        // A stored 7 is written back as 8; an empty or unreadable counter starts again from 0 and
        // becomes 1.
        value = counter.empty() ? 0 : std::stoll(counter);
    } catch (const std::exception&) {
        value = 0;
    }
    try {
        ZEVO::Core::CKeyWriter(ZEVO::Core::HKEY_CURRENT_USER, key)
            .SetValue("Counter", ZEVO::Core::REG_SZ, std::to_string(value + 1));
    } catch (const std::exception&) {
        // The counter only tells observers that a job ended.
    }
}

bool CReportPrinter::IsPdfFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char head[5] = {};
    // A file that is missing or shorter than five bytes fails the read and is no PDF. What follows
    // the signature is not examined.
    return file.read(head, 5) && std::string(head, 5) == "%PDF-";
}

} // namespace ZEVO::Graphics
