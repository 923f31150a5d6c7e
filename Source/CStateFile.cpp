#include "Source/CStateFile.h"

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
// A load runs three lists of jobs under that title, one after the other: each job's line says which
// step it belongs to, so that the second and third, which go through the same files, do not read
// as the same load done twice.
const char* const ReadingLabel = "Reading the state file ";
const char* const RebuildingLabel = "Rebuilding the summary of ";
const char* const FillingLabel = "Filling the pages with ";
const char* const EmptyingLabel = "Emptying the pages";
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

// length bytes at offset, which the caller has checked against the file's size. Tens of megabytes
// for a study of thousands, from a disk that may not have them at hand: a Cancel in the progress
// dialog the read runs under ends it within a slice ("Operation cancelled").
std::string ReadRange(std::istream& in, std::int64_t offset, std::int64_t length)
{
    constexpr std::int64_t SliceBytes = std::int64_t{1} << 20;
    // The room grows a slice at a time too: the first touch of tens of megabytes of new memory
    // takes a tenth of a second on its own.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(length));
    in.clear();
    in.seekg(offset);
    for (std::int64_t done = 0; done < length;) {
        if (ZEVO::Graphics::CProgressDialog::StopRequested())
            throw std::runtime_error("Operation cancelled");
        const std::int64_t slice = std::min(SliceBytes, length - done);
        bytes.resize(static_cast<std::size_t>(done + slice));
        in.read(bytes.data() + done, slice);
        if (in.gcount() != slice)
            throw std::runtime_error(Incomplete); // the file shrank while it was read
        done += slice;
    }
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

// A state file read and checked: its header, its stubs and its modules' records, and whether the
// study folder still holds the files of its stubs as they were at save time.
struct StateFileContent
{
    Header header;
    CStubsStateBlob blob;
    std::string modules;
    bool mismatch = false;
};

// Reads, parses and checks the state file at path. It touches nothing but that file and the files
// of its stubs (megabytes of text and a look at each of thousands of files for a study of
// thousands), so the progress dialog's worker runs it while the window answers. A Cancel in that
// dialog ends it within a slice of the text or one file's look, throwing "Operation cancelled".
StateFileContent ReadStateFile(const char* path)
{
    using ZEVO::Graphics::CProgressDialog;
    if (CProgressDialog::StopRequested())
        throw std::runtime_error("Operation cancelled");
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

    StateFileContent content;
    content.header = ReadHeader(in, fileSize);
    const Header& header = content.header;
    if (!content.blob.Load(ReadRange(in, header.stubsOffset, header.stubsLength), CProgressDialog::StopRequested))
        throw std::runtime_error("Operation cancelled");
    if (header.modulesOffset != 0)
        content.modules = ReadRange(in, header.modulesOffset, header.modulesEnd - header.modulesOffset);
    if (!RecordsFit(content.modules))
        throw std::runtime_error(Incomplete);
    file.reset();

    std::int32_t totalSize = 0;
    std::int64_t latestFileTime = 0;
    if (!content.blob.ComputeCheckValues(totalSize, latestFileTime, CProgressDialog::StopRequested))
        throw std::runtime_error("Operation cancelled");
    content.mismatch = totalSize != content.blob.TotalSize || latestFileTime != content.blob.mostRecentFileTime;
    return content;
}

int RunInProgressDialog(const std::string& title, CStateFile::JobList jobs,
                        ZEVO::Graphics::CProgressDialog::FailureHandler onFailure)
{
    ZEVO::Graphics::CProgressDialog dialog(QString::fromStdString(title));
    dialog.SetFailureHandler(std::move(onFailure));
    dialog.SetJOB(std::move(jobs));
    return dialog.DoModal();
}

} // namespace

CStateFile::CStateFile(ZEVO::Framework::CCommunicationManager* bus, std::string studyFolder, JobRunner runner)
    : CModule("StateFileManager")
    , m_bus(bus)
    , m_studyFolder(std::move(studyFolder))
    , m_runner(runner ? std::move(runner) : JobRunner([this](const std::string& title, JobList jobs) {
        return RunInProgressDialog(title, std::move(jobs),
                                   [this](const ZEVO::Graphics::CProgressDialog::Failure& failure) {
                                       Log(ZEVO::Logging::WARNING,
                                           "Job " + failure.label + " failed: " + failure.message);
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
    // The file of thousands (tens of megabytes, and a look at every file for the check values) takes
    // a while to make and to put on disk: the last job writes it beside path, after its own stub.
    // It takes path's place only once the dialog has closed without a stop, so that a Cancel, also
    // one during the last job, leaves the file at path as it was.
    std::optional<ZEVO::Core::CAtomicFile> file;
    JobList jobs;
    for (std::size_t i = 0; i < documents.size(); ++i)
        jobs.emplace_back(
            [this, path, &blob, &documents, &stubs, &failed, &file, i] {
                if (failed)
                    return;
                try {
                    std::ostringstream stub;
                    ZEVO::CECGDocumentStubSerializer().Save(documents[i].second, stub);
                    stubs[i] = std::move(stub).str();
                    if (i + 1 < documents.size())
                        return;
                    for (std::size_t j = 0; j < documents.size(); ++j)
                        blob.stubs.emplace(CStubsStateBlob::KeyOf(documents[j].second->m_path, blob.folder),
                                           std::move(stubs[j]));
                    WriteStateFile(path, blob, file);
                } catch (...) {
                    failed = std::current_exception();
                }
            },
            documents[i].first);
    const int answer = m_runner(StateSavingTitle, std::move(jobs));
    if (failed)
        std::rethrow_exception(failed);
    if (answer == ZEVO::Graphics::IDCANCEL)
        throw std::runtime_error("Operation cancelled");
    if (!file)
        WriteStateFile(path, blob, file);
    try {
        file->Commit();
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("Cannot open output file ") + path + ": " + error.what());
    }
}

void CStateFile::WriteStateFile(const char* path, CStubsStateBlob& blob, std::optional<ZEVO::Core::CAtomicFile>& file)
{
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    out << HeaderBytes({static_cast<std::int32_t>(HeaderSize), 0, static_cast<std::int32_t>(HeaderSize),
                        static_cast<std::int32_t>(HeaderSize)});
    blob.ComputeCheckValues(blob.TotalSize, blob.mostRecentFileTime);
    {
        boost::archive::text_oarchive archive(out);
        archive << boost::serialization::make_nvp("StubsState", static_cast<const CStubsStateBlob&>(blob));
    }

    Header header;
    header.stubsOffset = static_cast<std::int32_t>(HeaderSize);
    const std::int64_t stubsEnd = out.tellp();
    // The modules are the GUI thread's.
    std::exception_ptr failed;
    ZEVO::Controls::RunOnGuiThread(QCoreApplication::instance(), [this, &out, &failed] {
        try {
            SendSaveState(&out);
        } catch (...) {
            failed = std::current_exception();
        }
    });
    if (failed)
        std::rethrow_exception(failed);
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
        file.emplace(path, ZEVO::Core::FileAccess::Private);
        file->Write(std::move(out).str());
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

void CStateFile::RunAsOneJob(const std::string& label, const std::function<void()>& work)
{
    std::exception_ptr failed;
    const int answer = m_runner(StateLoadingTitle, {{[&work, &failed] {
                                                         try {
                                                             work();
                                                         } catch (...) {
                                                             failed = std::current_exception();
                                                         }
                                                     },
                                                     label}});
    if (failed)
        std::rethrow_exception(failed);
    if (answer == ZEVO::Graphics::IDCANCEL)
        throw std::runtime_error("Operation cancelled");
}

CStateFile::Documents CStateFile::MakeDocuments(const std::string& folder,
                                                const std::map<std::string, std::string>& stubs)
{
    Documents documents;
    JobList jobs;
    for (const auto& [key, stub] : stubs) {
        const std::string file = folder + "/" + key;
        jobs.emplace_back(
            [this, &documents, &stub, file] {
                try {
                    std::istringstream stream(stub);
                    documents.emplace_back(file, ZEVO::CECGDocumentStubSerializer().Load(
                                                     stream, ZEVO::PluginSystem::CKernel::Instance()));
                } catch (const std::exception& failure) {
                    Log(ZEVO::Logging::WARNING, failure.what());
                    m_leftOut.push_back(file + ": " + failure.what());
                }
            },
            RebuildingLabel + file);
    }
    if (m_runner(StateLoadingTitle, std::move(jobs)) == ZEVO::Graphics::IDCANCEL)
        throw std::runtime_error("Operation cancelled");
    return documents;
}

// The pages group every document added (the study tree lists its rows): for thousands of them that
// takes seconds, so the documents go into the pool in the progress dialog, one job a file, on the
// GUI thread while the worker waits, the window repainting between batches. A batch, not a file, per
// call: a call to the GUI thread for each file would cost more than adding it. Once every document
// is in, the modules take their records (the commit): from then on the load has succeeded, and the
// documents held for putting them back are freed, a slice a call, under the dialog too. A failure
// or a Cancel before the commit puts back the documents and the modules' states there were.
class CStateFile::CReplacement
{
public:
    // Takes what is put back on a failure: the pool's entries and the modules' states.
    CReplacement(CStateFile& owner, const StateFileContent& content, Documents documents)
        : m_owner(owner)
        , m_pool(owner.GetProperty<CDocumentPool*>("DocumentPool"))
        , m_content(content)
        , m_documents(std::move(documents))
        , m_previousDocuments(m_pool->begin(), m_pool->end())
    {
        m_owner.SendSaveState(&m_previousStates);
    }

    // Runs the replacement in the progress dialog; a load without documents runs one job, which
    // empties the pool. Throws what failed, or "Operation cancelled" for a Cancel that came before
    // the commit; one after it is too late to stop the load.
    void Run()
    {
        JobList adding;
        for (std::size_t i = 0; i < m_documents.size(); ++i)
            adding.emplace_back(
                [this, first = i == 0, last = i + 1 == m_documents.size()] {
                    if (++m_queued % AddedPerCall == 0 || first || last)
                        AddQueued();
                    if (last)
                        Commit();
                },
                FillingLabel + m_documents[i].first);
        if (m_documents.empty())
            adding.emplace_back(
                [this] {
                    AddQueued();
                    Commit();
                },
                EmptyingLabel);
        const int answer = m_owner.m_runner(StateLoadingTitle, std::move(adding));
        if (!m_emptied)
            m_pool->CloseAllDocuments(true);
        if (m_failed)
            std::rethrow_exception(m_failed);
        if (!m_committed && answer == ZEVO::Graphics::IDCANCEL)
            throw std::runtime_error("Operation cancelled");
        if (!m_committed) {
            Commit();
            if (m_failed)
                std::rethrow_exception(m_failed);
        }
    }

    // After a failure: the documents and the modules' states there were before the load, and the
    // load's end.
    void PutBack()
    {
        m_pool->RestoreEntries(m_previousDocuments, true);
        try {
            const std::string states = m_previousStates.str();
            std::istringstream records(states, std::ios::in | std::ios::binary);
            long length = static_cast<long>(states.size());
            m_owner.SendLoadState(&records, &length);
        } catch (const std::exception& restore) {
            m_owner.Log(ZEVO::Logging::WARNING,
                        std::string("A module could not take back its state: ") + restore.what());
        }
        m_owner.SendNullData("EndOfParsingInputFiles");
    }

    // After a success: the load's end, unless the commit announced it; throws what that threw.
    void End()
    {
        if (!m_ended)
            m_owner.SendNullData("EndOfParsingInputFiles");
        else if (m_endFailed)
            std::rethrow_exception(m_endFailed);
    }

private:
    static constexpr std::size_t AddedPerCall = 64;

    // Runs call on the GUI thread and waits for it.
    static void OnGuiThread(const std::function<void()>& call)
    {
        ZEVO::Controls::RunOnGuiThread(QCoreApplication::instance(), call);
    }

    // From the worker: puts the documents queued so far into the pool, the first call emptying it
    // (the pages let go of thousands of documents as slowly as they take them). A failure is kept
    // for Run to throw once the dialog has closed.
    void AddQueued()
    {
        OnGuiThread([this] {
            try {
                if (!std::exchange(m_emptied, true))
                    m_pool->CloseAllDocuments(true);
                for (; m_added < m_queued && !m_failed; ++m_added)
                    m_pool->AddDocument(m_documents[m_added].second.release(), true);
            } catch (...) {
                m_failed = std::current_exception();
            }
        });
    }

    // From the worker, once every document is in: the modules take their records, the documents
    // there were are freed, and the load's end is announced (the pages show the first of thousands
    // then).
    void Commit()
    {
        OnGuiThread([this] {
            if (m_failed)
                return;
            try {
                if (m_content.header.modulesOffset != 0) {
                    std::istringstream records(m_content.modules, std::ios::in | std::ios::binary);
                    long length = static_cast<long>(m_content.modules.size());
                    m_owner.SendLoadState(&records, &length);
                }
                m_committed = true;
                m_leaving.emplace(std::move(m_previousDocuments));
            } catch (...) {
                m_failed = std::current_exception();
            }
        });
        if (!m_leaving)
            return;
        m_leaving->FreeAll([](const std::function<void()>& slice) { OnGuiThread(slice); });
        OnGuiThread([this] {
            m_ended = true;
            try {
                m_owner.SendNullData("EndOfParsingInputFiles");
            } catch (...) {
                m_endFailed = std::current_exception();
            }
        });
    }

    CStateFile& m_owner;
    CDocumentPool* const m_pool;
    const StateFileContent& m_content;
    Documents m_documents;
    CDocumentPool::Entries m_previousDocuments;
    std::stringstream m_previousStates{std::ios::in | std::ios::out | std::ios::binary};

    // Documents handed to the GUI thread, and of them those in the pool.
    std::size_t m_queued = 0;
    std::size_t m_added = 0;
    bool m_emptied = false;
    std::exception_ptr m_failed;
    bool m_committed = false;
    std::optional<CLeavingDocuments> m_leaving;
    bool m_ended = false;
    std::exception_ptr m_endFailed;
};

void CStateFile::LoadStateFile(const char* path)
{
    if (m_bus->IsHandlingMessages())
        throw std::runtime_error("Cannot load state file. Please try later.");
    struct LoadingGuard
    {
        explicit LoadingGuard(const char* path) { StateFileBeingLoaded() = path; }
        ~LoadingGuard() { StateFileBeingLoaded().clear(); }
    } loading(path);

    // Everything is read and checked before the first message goes out, in the progress dialog.
    StateFileContent content;
    Documents documents;
    try {
        RunAsOneJob(ReadingLabel + std::string(path), [&content, path] { content = ReadStateFile(path); });
        // The stubs become documents outside the pool first; a failed stub is logged and left out.
        m_leftOut.clear();
        if (!content.mismatch)
            documents = MakeDocuments(content.blob.folder, content.blob.stubs);
    } catch (...) {
        // A load stopped here (a Cancel, a file refused) leaves the study as it was, also in the
        // memory it holds: the file's text and the documents made, tens of megabytes of small
        // blocks for thousands of files, are freed now.
        content = StateFileContent();
        Documents().swap(documents);
        throw;
    }

    CReplacement replacement(*this, content, std::move(documents));
    SendNullData("StartOfParsingInputFiles");
    try {
        // A study folder that no longer holds the files of the stubs fails the load once it is
        // announced, so the pages see it begin and end like any other load.
        if (content.mismatch)
            throw std::runtime_error((boost::format(Mismatch) % content.blob.folder).str());
        replacement.Run();
    } catch (...) {
        replacement.PutBack();
        throw;
    }
    replacement.End();
}
