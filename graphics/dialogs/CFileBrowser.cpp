/*
 * Runs a file dialog that is set up from Windows-style flags and filter text. The constructor
 * translates both into Qt settings; DoModal then shows the dialog and stores the chosen paths and
 * their folder, so those are filled only after it has returned IDOK.
 */
#include "graphics/dialogs/CFileBrowser.h"

#include "graphics/dialogs/DialogResult.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <QDir>

namespace ZEVO::Graphics {

namespace {

constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x2;
constexpr std::uint32_t OFN_ALLOWMULTISELECT = 0x200;
constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x1000;
constexpr std::uint32_t OFN_EXPLORER = 0x80000;

// The description without a pattern list in brackets at its end.
std::string DescriptionWithoutPatterns(const std::string& description)
{
    std::string text = boost::algorithm::trim_copy(description);
    // NameFilters adds its own pattern list in brackets, so "Text (*.txt)" is cut to "Text" to
    // avoid a second one.
    if (!text.empty() && text.back() == ')') {
        const std::size_t open = text.rfind('(');
        if (open != std::string::npos)
            text = boost::algorithm::trim_copy(text.substr(0, open));
    }
    return text;
}

} // namespace

// Holds the four constants above, 0x80000 + 0x1000 + 0x200 + 0x2, and a bit 0x4 that is not read
// here.
const std::uint32_t CFileBrowser::DefaultFlags = 0x81206;

CFileBrowser::CFileBrowser(bool open, const char* defaultExtension, const char* fileName, std::uint32_t flags,
                           const char* filter, const std::string& initialFolder, QWidget* parent)
    : QFileDialog(parent)
    , m_open(open)
{
    setObjectName(QStringLiteral("CFileBrowser"));
    setOption(QFileDialog::DontUseNativeDialog, true);
    flags |= OFN_EXPLORER;
    // A save dialog names one file that need not exist yet, so both bits are dropped.
    if (!open)
        flags &= ~(OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);

    if (open) {
        setAcceptMode(QFileDialog::AcceptOpen);
        // Multiple selection is tested first, as ExistingFiles already demands that the files
        // exist.
        if (flags & OFN_ALLOWMULTISELECT)
            setFileMode(QFileDialog::ExistingFiles);
        else if (flags & OFN_FILEMUSTEXIST)
            setFileMode(QFileDialog::ExistingFile);
        else
            setFileMode(QFileDialog::AnyFile);
    } else {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setOption(QFileDialog::DontConfirmOverwrite, (flags & OFN_OVERWRITEPROMPT) == 0);
    }
    if (defaultExtension && *defaultExtension)
        setDefaultSuffix(QString::fromUtf8(defaultExtension));
    if (filter && *filter) {
        setNameFilters(NameFilters(filter));
        // Recordings come from Windows machines: "ECG.XML" is an HL7 file as much as "ecg.xml".
        setFilter(QFileDialog::filter() & ~QDir::CaseSensitive);
    }
    if (!initialFolder.empty()) {
        m_initialFolder = initialFolder;
        setDirectory(QString::fromStdString(m_initialFolder));
    }
    // Comes after setDirectory, so that an absolute file name can bring its own folder.
    if (fileName && *fileName)
        selectFile(QString::fromUtf8(fileName));
}

CFileBrowser::~CFileBrowser() = default;

int CFileBrowser::DoModal()
{
    // Cleared first, so that a cancelled dialog leaves no paths of an earlier run.
    m_selectedPaths.clear();
    m_directory.clear();
    if (exec() != QDialog::Accepted)
        return IDCANCEL;
    for (const QString& file : selectedFiles())
        m_selectedPaths.emplace_back(file.toStdString());
    if (!m_selectedPaths.empty())
        m_directory = m_selectedPaths.front().parent_path();
    else
        m_directory = QDir(QFileDialog::directory()).absolutePath().toStdString();
    return IDOK;
}

QStringList CFileBrowser::NameFilters(const std::string& filter)
{
    std::vector<std::string> parts;
    boost::algorithm::split(parts, filter, [](char c) { return c == '|'; });
    QStringList filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break; // the "||" that ends the text
        std::vector<std::string> patterns;
        boost::algorithm::split(patterns, parts[i + 1], [](char c) { return c == ';'; });
        QStringList qtPatterns;
        for (std::string& pattern : patterns) {
            boost::algorithm::trim(pattern);
            if (pattern.empty())
                continue;
            // Qt would take *.* to demand a dot in the name, while in Windows filters it stands
            // for every file.
            qtPatterns << (pattern == "*.*" ? QStringLiteral("*") : QString::fromStdString(pattern));
        }
        // A list with nothing but blanks and semicolons falls back to showing all files.
        if (qtPatterns.isEmpty())
            qtPatterns << QStringLiteral("*");
        filters << QString::fromStdString(DescriptionWithoutPatterns(parts[i])) + QStringLiteral(" (") +
                       qtPatterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

} // namespace ZEVO::Graphics
