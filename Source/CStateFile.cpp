#include "Source/CStateFile.h"

#include "core/CBoundedTextIArchive.h"
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CECGDocumentStubSerializer.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Source/CLeavingDocuments.h"
#include "Source/CStubsStateBlob.h"
#include "core/CAtomicFile.h"
#include "core/CBaseSerializer.h"
#include "controls/GuiThread.h"
#include "core/LogLevel.h"
#include "ecgmodel/CECGDocument.h"
#include "graphics/dialogs/CProgressDialog.h"
#include "graphics/dialogs/DialogResult.h"
#include "lib-mostrel/CCommunicationManager.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/format.hpp>
#include <boost/serialization/nvp.hpp>

#include <QCoreApplication>
#include <QString>

#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;
using ZEVO::PluginSystem::CDocumentPool;

namespace {

constexpr char Magic[6] = {'S', 'U', 'I', 'T', 'E', '\0'};
constexpr std::size_t MagicSize = sizeof(Magic);
constexpr std::uint8_t Version = 1;
constexpr std::int64_t HeaderSize = 24;
// A module record: 20 bytes of name, then the 32-bit body length.
constexpr std::size_t RecordHeaderSize = 24;
constexpr std::size_t RecordLengthOffset = 20;

const char* const NotValid = "This is not a valid Suite State File";
const char* const NotSupported = "The format of State File is not supported by the current version of the Suite";
const char* const Incomplete = "This is an incomplete Suite State File";
const char* const Mismatch =
    "Source ECG file mismatch.\nThe ECG files that were used to generate this state file do not EXACTLY match the "
    "ECG files in folder.\n%s\nUnable to reload the state file.";
const char* const StateLoadingTitle = "Loading Files Info...please wait!";
const char* const StateSavingTitle = "Saving Files Info...please wait!";

struct Header
{
    std::int32_t stubsOffset = 0;
    std::int32_t stubsLength = 0;
    std::int32_t modulesOffset = 0;
    std::int32_t modulesEnd = 0;
};

void AppendInt32(std::string& out, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

std::int32_t Int32At(const std::string& bytes, std::size_t offset)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

std::string HeaderBytes(const Header& header)
{
    std::string bytes(Magic, MagicSize);
    bytes.push_back(static_cast<char>(Version));
    bytes.push_back('\0');
    AppendInt32(bytes, header.stubsOffset);
    AppendInt32(bytes, header.stubsLength);
    AppendInt32(bytes, header.modulesOffset);
    AppendInt32(bytes, header.modulesEnd);
    return bytes;
}

bool IsMagic(const std::string& bytes, std::size_t offset)
{
    return bytes.size() >= offset + MagicSize && bytes.compare(offset, MagicSize, Magic, MagicSize) == 0;
}

// length bytes at offset, which the caller has checked against the file's size.
std::string ReadRange(std::istream& in, std::int64_t offset, std::int64_t length)
{
    std::string bytes(static_cast<std::size_t>(length), '\0');
    in.clear();
    in.seekg(offset);
    in.read(bytes.data(), length);
    if (in.gcount() != length)
        throw std::runtime_error(Incomplete); // the file shrank while it was read
    return bytes;
}

// Every record of the section lies wholly inside it.
bool RecordsFit(const std::string& section)
{
    std::size_t position = 0;
    while (position < section.size()) {
        const std::size_t left = section.size() - position;
        if (left < RecordHeaderSize)
            return false;
        const std::int32_t length = Int32At(section, position + RecordLengthOffset);
        if (length < 0 || static_cast<std::size_t>(length) > left - RecordHeaderSize)
            return false;
        position += RecordHeaderSize + static_cast<std::size_t>(length);
    }
    return true;
}

// The header, checked against the file's size and its trailer.
Header ReadHeader(std::istream& in, std::int64_t fileSize)
{
    const std::string bytes = ReadRange(in, 0, std::min(HeaderSize, fileSize));
    if (!IsMagic(bytes, 0))
        throw std::runtime_error(NotValid);
    if (bytes.size() <= MagicSize)
        throw std::runtime_error(Incomplete);
    if (static_cast<std::uint8_t>(bytes[MagicSize]) != Version)
        throw std::runtime_error(NotSupported);
    if (static_cast<std::int64_t>(bytes.size()) < HeaderSize)
        throw std::runtime_error(Incomplete);

    Header header;
    header.stubsOffset = Int32At(bytes, 8);
    header.stubsLength = Int32At(bytes, 12);
    header.modulesOffset = Int32At(bytes, 16);
    header.modulesEnd = Int32At(bytes, 20);

    // The trailer stands at the modules' end.
    const std::int64_t end = header.modulesEnd;
    if (end < HeaderSize || end + static_cast<std::int64_t>(MagicSize) > fileSize
        || !IsMagic(ReadRange(in, end, MagicSize), 0))
        throw std::runtime_error(Incomplete);
    // Both sections lie between the header and the trailer.
    if (header.stubsOffset < HeaderSize || header.stubsLength < 0
        || (header.modulesOffset != 0 && header.modulesOffset < HeaderSize))
        throw std::runtime_error(NotValid);
    if (static_cast<std::int64_t>(header.stubsOffset) + header.stubsLength > end || header.modulesOffset > end)
        throw std::runtime_error(Incomplete);
    return header;
}

CStubsStateBlob LoadBlob(const std::string& text)
{
    CStubsStateBlob blob;
    std::istringstream stream(text);
    try {
        ZEVO::Core::CBoundedTextIArchive archive(stream, text.size());
        archive >> boost::serialization::make_nvp("StubsState", blob);
    } catch (const boost::archive::archive_exception& error) {
        throw std::runtime_error((boost::format("Error in deserialization: %s") % error.what()).str());
    }
    return blob;
}

int RunInProgressDialog(const std::string& title, const CStateFile::JobList& jobs,
                        ZEVO::Graphics::CProgressDialog::FailureHandler onFailure)
{
    ZEVO::Graphics::CProgressDialog dialog(QString::fromStdString(title));
    dialog.SetFailureHandler(std::move(onFailure));
    dialog.SetJOB(jobs);
    return dialog.DoModal();
}

} // namespace

CStateFile::CStateFile(ZEVO::Framework::CCommunicationManager* bus, std::string studyFolder, JobRunner runner)
    : CModule("StateFileManager")
    , m_bus(bus)
    , m_studyFolder(std::move(studyFolder))
    , m_runner(runner ? std::move(runner) : JobRunner([this](const std::string& title, const JobList& jobs) {
        return RunInProgressDialog(title, jobs, [this](const ZEVO::Graphics::CProgressDialog::Failure& failure) {
            Log(ZEVO::Logging::WARNING, "Job " + failure.label + " failed: " + failure.message);
        });
    }))
{
    m_bus->RegisterModule(this);
}

CStateFile::~CStateFile()
{
    m_bus->UnRegisterModule(Name());
}

void CStateFile::Log(int level, const std::string& message)
{
    try {
        m_bus->GetLogger()->Log(level, __FILE__, __LINE__, message);
    } catch (...) {
        // Logging never stops a save or a load.
    }
}

void CStateFile::SaveStateFile(const char* path)
{
    if (m_bus->IsHandlingMessages())
        throw std::runtime_error("Cannot save state file. Please try later.");

    // Built in memory, so that a failure part-way leaves the file at path untouched.
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    out << HeaderBytes({static_cast<std::int32_t>(HeaderSize), 0, static_cast<std::int32_t>(HeaderSize),
                        static_cast<std::int32_t>(HeaderSize)});

    CStubsStateBlob blob;
    blob.folder = m_studyFolder;
    // The stubs of thousands of documents take seconds: the progress dialog's worker writes them,
    // one job a document, while the window says what runs. The documents only are read there; the
    // dialog is modal, so nothing takes them out of the pool meanwhile. The first failure ends
    // the save as it would have here.
    std::vector<std::pair<std::string, ZEVO::CECGDocument*>> documents;
    for (const auto& [documentPath, entry] : *GetProperty<CDocumentPool*>("DocumentPool"))
        if (entry.document)
            documents.emplace_back(documentPath, entry.document.get());
    std::vector<std::string> stubs(documents.size());
    std::exception_ptr failed;
    // The stubs section of thousands (megabytes of text, and a look at every file for the check
    // values) takes a while too: the last job writes it, after its own stub.
    bool blobWritten = false;
    const auto writeBlob = [&blob, &documents, &stubs, &out, &blobWritten] {
        for (std::size_t i = 0; i < documents.size(); ++i)
            blob.stubs.emplace(CStubsStateBlob::KeyOf(documents[i].second->m_path, blob.folder),
                               std::move(stubs[i]));
        blob.ComputeCheckValues(blob.TotalSize, blob.mostRecentFileTime);
        boost::archive::text_oarchive archive(out);
        archive << boost::serialization::make_nvp("StubsState", static_cast<const CStubsStateBlob&>(blob));
        blobWritten = true;
    };
    JobList jobs;
    for (std::size_t i = 0; i < documents.size(); ++i)
        jobs.emplace_back(
            [&documents, &stubs, &failed, &writeBlob, i] {
                if (failed)
                    return;
                try {
                    std::ostringstream stub;
                    ZEVO::CECGDocumentStubSerializer().Save(documents[i].second, stub);
                    stubs[i] = std::move(stub).str();
                    if (i + 1 == documents.size())
                        writeBlob();
                } catch (...) {
                    failed = std::current_exception();
                }
            },
            documents[i].first);
    const int answer = m_runner(StateSavingTitle, jobs);
    if (failed)
        std::rethrow_exception(failed);
    if (answer == ZEVO::Graphics::IDCANCEL)
        throw std::runtime_error("Operation cancelled");
    if (!blobWritten)
        writeBlob();

    Header header;
    header.stubsOffset = static_cast<std::int32_t>(HeaderSize);
    const std::int64_t stubsEnd = out.tellp();
    SendSaveState(&out);
    const std::int64_t modulesEnd = out.tellp();
    if (stubsEnd < HeaderSize || modulesEnd < stubsEnd || modulesEnd > std::numeric_limits<std::int32_t>::max())
        throw std::runtime_error("Cannot save state file: the state does not fit into a state file");
    header.stubsLength = static_cast<std::int32_t>(stubsEnd - HeaderSize);
    header.modulesOffset = static_cast<std::int32_t>(stubsEnd);
    header.modulesEnd = static_cast<std::int32_t>(modulesEnd);
    out.write(Magic, MagicSize);
    out.seekp(0);
    out << HeaderBytes(header);
    if (!out)
        throw std::runtime_error("Cannot save state file: the state could not be written");

    try {
        ZEVO::Core::ReplaceFileContent(path, out.str());
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("Cannot open output file ") + path + ": " + error.what());
    }
}

namespace {

std::string& StateFileBeingLoaded()
{
    static std::string file;
    return file;
}

} // namespace

const std::string& CStateFile::GetLoadingFile()
{
    return StateFileBeingLoaded();
}

void CStateFile::LoadStateFile(const char* path)
{
    if (m_bus->IsHandlingMessages())
        throw std::runtime_error("Cannot load state file. Please try later.");
    struct LoadingGuard
    {
        explicit LoadingGuard(const char* path) { StateFileBeingLoaded() = path; }
        ~LoadingGuard() { StateFileBeingLoaded().clear(); }
    } loading(path);

    // Only a regular file is opened: a named pipe in its place would block the program for good.
    std::unique_ptr<ZEVO::Core::CBaseSerializer> file;
    try {
        file = std::make_unique<ZEVO::Core::CBaseSerializer>(path, std::ios::in);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("Cannot open input file");
    }
    std::istream& in = *file;
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::int64_t>(in.tellg());
    if (!in || fileSize < 0)
        throw std::runtime_error("Cannot open input file");

    // Everything is read and checked before the first message goes out.
    const Header header = ReadHeader(in, fileSize);
    const CStubsStateBlob blob = LoadBlob(ReadRange(in, header.stubsOffset, header.stubsLength));
    std::string modules;
    if (header.modulesOffset != 0)
        modules = ReadRange(in, header.modulesOffset, header.modulesEnd - header.modulesOffset);
    if (!RecordsFit(modules))
        throw std::runtime_error(Incomplete);
    file.reset();

    std::int32_t totalSize = 0;
    std::int64_t latestFileTime = 0;
    blob.ComputeCheckValues(totalSize, latestFileTime);
    // A study folder that no longer holds the files of the stubs fails the load once it is
    // announced, so the pages see it begin and end like any other load.
    const bool mismatch = totalSize != blob.TotalSize || latestFileTime != blob.mostRecentFileTime;

    // The stubs become documents outside the pool first; a failed stub is logged and left out.
    std::vector<std::pair<std::string, std::unique_ptr<ZEVO::CECGDocument>>> documents;
    m_leftOut.clear();
    if (!mismatch) {
        JobList jobs;
        for (const auto& [key, stub] : blob.stubs) {
            const std::string label = blob.folder + "/" + key;
            jobs.emplace_back(
                [this, &documents, text = stub, label] {
                    try {
                        std::istringstream stream(text);
                        documents.emplace_back(label, ZEVO::CECGDocumentStubSerializer().Load(
                                                          stream, ZEVO::PluginSystem::CKernel::Instance()));
                    } catch (const std::exception& failure) {
                        Log(ZEVO::Logging::WARNING, failure.what());
                        m_leftOut.push_back(label + ": " + failure.what());
                    }
                },
                label);
        }
        if (m_runner(StateLoadingTitle, jobs) == ZEVO::Graphics::IDCANCEL)
            throw std::runtime_error("Operation cancelled");
    }

    // What is put back when a module refuses its record.
    auto* pool = GetProperty<CDocumentPool*>("DocumentPool");
    CDocumentPool::Entries previousDocuments(pool->begin(), pool->end());
    std::stringstream previousStates(std::ios::in | std::ios::out | std::ios::binary);
    SendSaveState(&previousStates);

    SendNullData("StartOfParsingInputFiles");
    // Sent once the load has succeeded, in the dialog; what it throws comes out as it would have here.
    bool ended = false;
    std::exception_ptr endFailed;
    try {
        if (mismatch)
            throw std::runtime_error((boost::format(Mismatch) % blob.folder).str());
        // The pages group every document added (the study tree lists its rows): for thousands of
        // them that takes seconds, so the documents go into the pool in the progress dialog, one
        // step a file, on the GUI thread while the worker waits, the window repainting between
        // batches. A batch, not a file, per call: a call to the GUI thread for each file would
        // cost more than adding it. Cancel here ends the load as a failure, which puts back what
        // the pool held.
        constexpr std::size_t AddedPerCall = 64;
        std::size_t queued = 0;
        std::size_t added = 0;
        // The pool is emptied in the first call, under the dialog too: the pages let go of
        // thousands of documents as slowly. A failure on the GUI thread is thrown again here,
        // once the dialog has closed.
        std::exception_ptr failed;
        bool emptied = false;
        QObject* const gui = QCoreApplication::instance();
        const auto addQueued = [pool, gui, &documents, &queued, &added, &failed, &emptied] {
            ZEVO::Controls::RunOnGuiThread(gui, [pool, &documents, &queued, &added, &failed, &emptied] {
                try {
                    if (!std::exchange(emptied, true))
                        pool->CloseAllDocuments(true);
                    for (; added < queued && !failed; ++added)
                        pool->AddDocument(documents[added].second.release(), true);
                } catch (...) {
                    failed = std::current_exception();
                }
            });
        };
        // Once every document is in, the modules take their records; from then on the load has
        // succeeded, and the documents held for putting them back go. A study of thousands of
        // read documents takes a second to free: that runs in the dialog too, a slice a call, and
        // so does the end of the load.
        bool committed = false;
        std::optional<CLeavingDocuments> leaving;
        const auto commit = [this, gui, &header, &modules, &previousDocuments, &failed, &committed, &leaving, &ended,
                             &endFailed] {
            ZEVO::Controls::RunOnGuiThread(gui, [this, &header, &modules, &previousDocuments, &failed, &committed,
                                                 &leaving] {
                if (failed)
                    return;
                try {
                    if (header.modulesOffset != 0) {
                        std::istringstream records(modules, std::ios::in | std::ios::binary);
                        long length = static_cast<long>(modules.size());
                        SendLoadState(&records, &length);
                    }
                    committed = true;
                    leaving.emplace(std::move(previousDocuments));
                } catch (...) {
                    failed = std::current_exception();
                }
            });
            if (!leaving)
                return;
            leaving->FreeAll(
                [gui](const std::function<void()>& slice) { ZEVO::Controls::RunOnGuiThread(gui, slice); });
            // The pages show the first of thousands as the load ends: under the dialog too.
            ZEVO::Controls::RunOnGuiThread(gui, [this, &ended, &endFailed] {
                ended = true;
                try {
                    SendNullData("EndOfParsingInputFiles");
                } catch (...) {
                    endFailed = std::current_exception();
                }
            });
        };
        JobList adding;
        for (std::size_t i = 0; i < documents.size(); ++i)
            adding.emplace_back(
                [&queued, &addQueued, &commit, first = i == 0, last = i + 1 == documents.size()] {
                    if (++queued % AddedPerCall == 0 || first || last)
                        addQueued();
                    if (last)
                        commit();
                },
                documents[i].first);
        // A state without stubs still empties the pool, under the dialog like any other.
        if (documents.empty())
            adding.emplace_back(
                [&addQueued, &commit] {
                    addQueued();
                    commit();
                },
                path);
        const int answer = m_runner(StateLoadingTitle, adding);
        if (!emptied)
            pool->CloseAllDocuments(true);
        if (failed)
            std::rethrow_exception(failed);
        // A Cancel that came after the records were taken is too late to stop the load.
        if (!committed && answer == ZEVO::Graphics::IDCANCEL)
            throw std::runtime_error("Operation cancelled");
        if (!committed) {
            commit();
            if (failed)
                std::rethrow_exception(failed);
        }
    } catch (...) {
        pool->RestoreEntries(previousDocuments, true);
        try {
            const std::string states = previousStates.str();
            std::istringstream records(states, std::ios::in | std::ios::binary);
            long length = static_cast<long>(states.size());
            SendLoadState(&records, &length);
        } catch (const std::exception& restore) {
            Log(ZEVO::Logging::WARNING, std::string("A module could not take back its state: ") + restore.what());
        }
        SendNullData("EndOfParsingInputFiles");
        throw;
    }
    if (!ended)
        SendNullData("EndOfParsingInputFiles");
    else if (endFailed)
        std::rethrow_exception(endFailed);
}
