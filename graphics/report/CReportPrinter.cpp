/*
 * Keeps the application's printer, orientation and paper in guarded globals and sets up print
 * devices from them, for a system printer or one of two built-in PDF printers. A PDF print runs in
 * a fixed order: the driver's settings name the target, an atomic replacement is opened, the
 * device paints into its temporary file, and FinishPdf checks that file, adds the document
 * information and commits it. Open does the first steps for a QPdfWriter, SetUp followed by
 * BeginPdf for a QPrinter. PdfInformation carries the path, the texts and the open file from step
 * to step.
 */
#include "graphics/report/CReportPrinter.h"

#include "core/CAtomicFile.h"
#include "core/CKeyReader.h"
#include "core/CKeyWriter.h"

#include <QDateTime>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace ZEVO::Graphics {

const char* const CReportPrinter::Win2PDF = "Win2PDF";
const char* const CReportPrinter::PDFCreator = "PDFCreator";

namespace {

// Guards the three globals below. It is not recursive, so code that holds it must not call the
// getters and setters, which lock it themselves.
std::mutex g_lock;
QString g_printerName;
int g_orientation = 2;
QPageSize g_pageSize(QPageSize::A4);

// A failed read gives an empty string, so callers see a missing key and an unset value alike.
std::string RegistryText(const std::string& key, const std::string& name)
{
    try {
        ZEVO::Core::CKeyReader reader(ZEVO::Core::HKEY_CURRENT_USER, key);
        unsigned long type = 0;
        return reader.QueryValue(name, type);
    } catch (const std::exception&) {
        return {};
    }
}

// The file and document information a built-in PDF printer takes from its driver's settings.
CReportPrinter::PdfInformation DriverSettings(const QString& name, const QString& documentName)
{
    CReportPrinter::PdfInformation pdf;
    if (name == QLatin1String(CReportPrinter::Win2PDF)) {
        const std::string key = "Software\\Dane Prairie Systems\\Win2PDF";
        pdf.path = RegistryText(key, "PDFFileName");
        pdf.title = RegistryText(key, "PDFTitle");
        pdf.subject = RegistryText(key, "PDFSubject");
        pdf.author = RegistryText(key, "PDFAuthor");
    } else {
        const std::string key = "Software\\PDFCreator\\Program";
        // Without autosave the path stays empty, which Open refuses as having no output file.
        if (RegistryText(key, "UseAutosave") == "1") {
            // A relative file name is joined to the folder, with a slash added only where the
            // folder lacks one: "/out" and "a.pdf" give "/out/a.pdf". A name that starts with a
            // slash is used as it is.
            std::string folder = RegistryText(key, "AutosaveDirectory");
            pdf.path = RegistryText(key, "AutosaveFilename");
            if (!folder.empty() && !pdf.path.empty() && pdf.path.front() != '/')
                pdf.path = folder + (folder.back() == '/' ? "" : "/") + pdf.path;
        }
    }
    if (pdf.title.empty())
        pdf.title = documentName.toStdString();
    // A set author also serves as creator, otherwise the printer's name does. Only the Win2PDF
    // settings can supply an author.
    pdf.creator = pdf.author.empty() ? name.toStdString() : pdf.author;
    return pdf;
}

// A job orientation of 0 means the job has none of its own and follows the application's.
QPageLayout::Orientation JobOrientation(int orientation)
{
    const int chosen = orientation != 0 ? orientation : CReportPrinter::GetOrientation();
    return chosen == 1 ? QPageLayout::Portrait : QPageLayout::Landscape;
}

// Bytes from 0x80 up pass through, which keeps UTF-8 text whole. The cast matters for this: where
// char is signed, such bytes are negative and would be dropped as control characters.
std::string XmlText(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default:
            // Control characters cannot stand in XML.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n')
                escaped += c;
        }
    }
    return escaped;
}

// The XMP packet of the document information: dc:title, dc:description (subject), dc:creator
// (author), xmp:CreatorTool (creator), xmp:CreateDate and pdf:Producer.
std::string XmpPacket(const CReportPrinter::PdfInformation& pdf, const std::string& producer, const QDateTime& created)
{
    std::string xmp = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
                      "<dc:format>application/pdf</dc:format>\n";
    // An empty value writes no element, in step with the document information, where FinishPdf
    // removes the key of an empty text.
    const auto alternative = [&xmp](const char* element, const std::string& value) {
        if (!value.empty())
            xmp += std::string("<") + element + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlText(value) +
                   "</rdf:li></rdf:Alt></" + element + ">\n";
    };
    alternative("dc:title", pdf.title);
    alternative("dc:description", pdf.subject);
    if (!pdf.author.empty())
        xmp += "<dc:creator><rdf:Seq><rdf:li>" + XmlText(pdf.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    if (!pdf.creator.empty())
        xmp += "<xmp:CreatorTool>" + XmlText(pdf.creator) + "</xmp:CreatorTool>\n";
    xmp += "<xmp:CreateDate>" + created.toString(Qt::ISODate).toStdString() + "</xmp:CreateDate>\n";
    if (!producer.empty())
        xmp += "<pdf:Producer>" + XmlText(producer) + "</pdf:Producer>\n";
    xmp += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return xmp;
}

// Opens the atomic replacement of the PDF file a built-in PDF printer writes; false for a file the
// user may not write, before anything is printed.
bool OpenPdfFile(CReportPrinter::PdfInformation& pdf)
{
    try {
        // The file is held by a shared pointer, so copies of the information refer to the same
        // replacement. On failure pdf.file keeps its former value.
        pdf.file = std::make_shared<ZEVO::Core::CAtomicFile>(pdf.path, ZEVO::Core::FileAccess::Shared);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string PrintedContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string content;
    char block[65536];
    // The last block is usually short, which makes read() fail although bytes arrived; gcount()
    // lets them in. A file of 70000 bytes comes as 65536, then 4464, and the next read of 0 ends
    // the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        content.append(block, static_cast<std::size_t>(in.gcount()));
    // A file that could not be opened fails without reaching its end, so it is reported here too
    // and not taken for an empty one.
    if (in.bad() || !in.eof())
        throw std::runtime_error("The printed file cannot be read");
    return content;
}

// A date of the document information: D:YYYYMMDDHHmmSS followed by the offset from UTC.
std::string PdfDate(const QDateTime& time)
{
    // The sign is written apart from the digits, hence the absolute values: an offset of -12600 s
    // is -210 minutes and gives -03'30'.
    const int offset = time.offsetFromUtc() / 60;
    const int hours = std::abs(offset) / 60, minutes = std::abs(offset) % 60;
    return "D:" + time.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + (offset < 0 ? "-" : "+") +
           QString::asprintf("%02d'%02d'", hours, minutes).toStdString();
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

QPageSize CReportPrinter::GetPageSize()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_pageSize;
}

// An invalid size is ignored and the former one stays in force.
void CReportPrinter::SetPageSize(const QPageSize& size)
{
    if (!size.isValid())
        return;
    std::lock_guard<std::mutex> lock(g_lock);
    g_pageSize = size;
}

QList<QPageSize> CReportPrinter::PageSizes(const QString& name)
{
    // Built-in PDF printers, unknown names and printers that report no sizes get the fixed list,
    // so the result is never empty.
    if (!IsBuiltInPdf(name)) {
        const QPrinterInfo printer = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
        if (!printer.isNull() && !printer.supportedPageSizes().isEmpty())
            return printer.supportedPageSizes();
    }
    return {QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter), QPageSize(QPageSize::Legal),
            QPageSize(QPageSize::A3), QPageSize(QPageSize::A5)};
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

// An empty name does not count as existing here, although Open takes it for the system's default
// printer.
bool CReportPrinter::Exists(const QString& name)
{
    return !name.isEmpty() && (IsBuiltInPdf(name) || !QPrinterInfo::printerInfo(name).isNull());
}

// Gives null and sets the error on failure. For a built-in PDF printer pdf must not be null: it
// receives the open replacement file, which the caller passes to FinishPdf once painting has
// ended. For a system printer pdf is left untouched.
std::unique_ptr<QPagedPaintDevice> CReportPrinter::Open(const QString& name, const QString& documentName,
                                                        std::string& error, PdfInformation* pdf, int jobOrientation)
{
    const QPageLayout::Orientation orientation = JobOrientation(jobOrientation);
    if (IsBuiltInPdf(name)) {
        PdfInformation settings = DriverSettings(name, documentName);
        if (settings.path.empty()) {
            error = "No output file is set for the PDF printer " + name.toStdString();
            return nullptr;
        }
        // The null test comes first, so no replacement is opened that the caller could not finish.
        if (!pdf || !OpenPdfFile(settings)) {
            error = "Unable to open and use the printer";
            return nullptr;
        }
        auto writer = std::make_unique<QPdfWriter>(QString::fromStdString(settings.file->GetTemporaryPath()));
        writer->setResolution(300);
        writer->setPageLayout(QPageLayout(GetPageSize(), orientation, QMarginsF()));
        // These texts are read before the settings are moved to the caller. Subject and author are
        // added by FinishPdf.
        writer->setTitle(QString::fromStdString(settings.title));
        writer->setCreator(QString::fromStdString(settings.creator));
        *pdf = std::move(settings);
        return writer;
    }
    if (!name.isEmpty() && QPrinterInfo::printerInfo(name).isNull()) {
        error = "Unable to open printer";
        return nullptr;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!name.isEmpty())
        printer->setPrinterName(name);
    // With an empty name a valid QPrinter is not enough; the system must also have a default
    // printer.
    if (!printer->isValid() || (name.isEmpty() && QPrinterInfo::defaultPrinter().isNull())) {
        error = "Unable to open printer";
        return nullptr;
    }
    printer->setDocName(documentName);
    // Puts the origin at the corner of the paper instead of the printable area, as the zero
    // margins do for the PDF writer above.
    printer->setFullPage(true);
    printer->setPageSize(GetPageSize());
    printer->setPageOrientation(orientation);
    return printer;
}

// Prepares a printer owned by the caller and, unlike Open, reports no error. An unknown printer
// name leaves the printer's own in place, and an empty PDF path is refused only later, by
// BeginPdf. No file is opened here.
void CReportPrinter::SetUp(QPrinter& printer, const QString& documentName, int jobOrientation, PdfInformation* pdf)
{
    const QString name = GetPrinterName();
    if (IsBuiltInPdf(name)) {
        PdfInformation settings = DriverSettings(name, documentName);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(settings.path));
        printer.setCreator(QString::fromStdString(settings.creator));
        printer.setDocName(QString::fromStdString(settings.title));
        if (pdf)
            *pdf = std::move(settings);
    } else {
        if (!name.isEmpty() && !QPrinterInfo::printerInfo(name).isNull())
            printer.setPrinterName(name);
        printer.setDocName(documentName);
    }
    printer.setFullPage(true);
    printer.setPageSize(GetPageSize());
    printer.setPageOrientation(JobOrientation(jobOrientation));
}

// Call after SetUp and before painting. The path is read back from the printer, so a file name
// changed there since SetUp wins over the one in pdf.
bool CReportPrinter::BeginPdf(QPrinter& printer, PdfInformation& pdf, std::string& error)
{
    pdf.path = printer.outputFileName().toStdString();
    if (pdf.path.empty() || !OpenPdfFile(pdf)) {
        error = "Unable to open and use the printer";
        return false;
    }
    // From here on the printer names the temporary file, so a second BeginPdf without a new SetUp
    // would take that file for the target. The real path remains in pdf.path.
    printer.setOutputFileName(QString::fromStdString(pdf.file->GetTemporaryPath()));
    return true;
}

// Takes over the printer's name only in native format, so a print to PDF does not replace the
// chosen printer. The paper is taken over in both cases, the orientation in neither.
void CReportPrinter::Remember(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty())
        SelectPrinter(printer.printerName());
    SetPageSize(printer.pageLayout().pageSize());
}

// Needs the painting to have ended, since the device completes the file only then. A failure
// before the commit discards the replacement, which leaves the file at pdf.path as it was.
bool CReportPrinter::FinishPdf(const PdfInformation& pdf, std::string& error)
{
    const std::shared_ptr<ZEVO::Core::CAtomicFile> file = pdf.file;
    if (!file || file->GetTemporaryPath().empty()) {
        error = "The PDF file " + pdf.path + " was not written";
        return false;
    }
    // Read whole and without repair: a print cut short (a full disk, a bounded file size) has no
    // cross-reference table at its end and must not replace the old file.
    std::string printed;
    // QPDF reads from the buffer of the printed content without copying it. That string is
    // therefore declared first, to outlive the document, and must not change until the writer is
    // done.
    QPDF document;
    try {
        printed = PrintedContent(file->GetTemporaryPath());
        if (printed.compare(0, 5, "%PDF-") != 0)
            throw std::runtime_error("not a PDF");
        document.setSuppressWarnings(true);
        document.setAttemptRecovery(false);
        document.processMemoryFile(pdf.path.c_str(), printed.data(), printed.size());
    } catch (const std::exception&) {
        file->Discard();
        error = "The PDF file " + pdf.path + " was not written";
        return false;
    }
    try {
        QPDFObjectHandle trailer = document.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A print without document information gets a new dictionary, linked from the trailer so
        // that the writer includes it.
        if (!info.isDictionary()) {
            info = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        // An empty text removes the key, so a value written by the device does not survive when
        // the settings have none.
        const auto set = [&info](const char* key, const std::string& value) {
            if (value.empty())
                info.removeKey(key);
            else
                info.replaceKey(key, QPDFObjectHandle::newUnicodeString(value));
        };
        set("/Title", pdf.title);
        set("/Subject", pdf.subject);
        set("/Author", pdf.author);
        set("/Creator", pdf.creator);
        // Converting to a fixed offset makes Qt::ISODate write that offset in the XMP date, which
        // it omits for local time. Both dates come from this one instant and so agree.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime created = now.toOffsetFromUtc(now.offsetFromUtc());
        info.replaceKey("/CreationDate", QPDFObjectHandle::newString(PdfDate(created)));
        // The device's own producer entry is kept and only repeated in the XMP packet.
        QPDFObjectHandle producerValue = info.getKey("/Producer");
        const std::string producer = producerValue.isString() ? producerValue.getUTF8Value() : std::string();

        QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&document, XmpPacket(pdf, producer, created));
        metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
        document.getRoot().replaceKey("/Metadata", metadata);

        // The printed content stays in memory while the rewritten one takes its place in the
        // temporary file.
        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> rewritten = writer.getBufferSharedPointer();
        std::ofstream out(file->GetTemporaryPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(rewritten->getBuffer()),
                  static_cast<std::streamsize>(rewritten->getSize()));
        // Closing flushes the last bytes, so a full disk may show only here; the stream is tested
        // afterwards for that reason.
        out.close();
        if (!out)
            throw std::runtime_error("The file cannot be written");
    } catch (const std::exception& failure) {
        file->Discard();
        error = "The document information of " + pdf.path + " cannot be written: " + failure.what();
        return false;
    }
    // This failure does not call Discard, unlike those above, so a new PDF kept aside by the
    // commit is not thrown away.
    try {
        file->Commit();
    } catch (const std::exception& failure) {
        // The reason names where the new PDF is kept when another user's file was partly written.
        error = "The document information of " + pdf.path + " cannot be written: " + failure.what();
        return false;
    }
    return true;
}

// An empty, unreadable or out-of-range counter counts as 0, and the job then writes 1. Leading
// digits are enough for stoll: "12x" is read as 12 and becomes 13.
void CReportPrinter::CountPdfCreatorJob()
{
    const std::string key = "Software\\PDFCreator\\Printing";
    const std::string counter = RegistryText(key, "Counter");
    long long value = 0;
    try {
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

// A file that cannot be opened or has fewer than five bytes fails the read and gives false. Only
// the head is looked at, so a PDF cut short still passes; FinishPdf parses the structure instead.
bool CReportPrinter::IsPdfFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char head[5] = {};
    return file.read(head, 5) && std::string(head, 5) == "%PDF-";
}

} // namespace ZEVO::Graphics
