#include "Lib-PluginSystem/CDocumentPool.h"

#include "Lib-PluginSystem/BriefInformation.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/DocumentFileTexts.h"
#include "Lib-PluginSystem/DocumentState.h"
#include "core/CReadOnlyFile.h"
#include "core/DebugTrace.h"
#include "core/FileSystem.h"
#include "core/HeldMemory.h"
#include "core/LargeMemory.h"
#include "core/MemoryBudget.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CECGManager.h"
#include "ecgmodel/CHeaderSummary.h"
#include "ecgmodel/RecognitionNotes.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ZEVO::PluginSystem {

namespace {

// Every name element of the path must pass the Windows name check: not empty, no leading or
// trailing blank, no trailing dot (except "." and ".."), none of the characters <>:"/\| or 0..31.
void CheckPathNames(const std::string& text)
{
    const boost::filesystem::path path(text);
    for (const boost::filesystem::path& element : path.relative_path()) {
        const std::string name = element.string();
        if (!boost::filesystem::windows_name(name))
            throw std::runtime_error("Cannot understand path '" + text + "' (invalid name \"" + name +
                                     "\" in path)");
    }
}

bool IsLoaded(const std::shared_ptr<ZEVO::CECGDocument>& document)
{
    return document && IsDocumentLoaded(*document);
}

std::uint64_t SamplesOf(const std::shared_ptr<ZEVO::CECGDocument>& document)
{
    return document ? document->GetMemorySize() : 0;
}

// The document of the file at path, made by the reader chosen for it when the file was in the state
// recognised (its stamp). Where the file changed meanwhile, a reader that fails on it failed on a
// file it was not chosen for, and one that made a document of a file that its format no longer
// takes (another format's, or none) read it as what it is not: either is said as the change, not as
// a fault of the file nor as its recording. A file changed to another of the reader's own format is
// read as it is now; a file that is as it was keeps the reader's own reason.
std::unique_ptr<ZEVO::CECGDocument> OpenChosen(const std::function<std::unique_ptr<ZEVO::CECGDocument>()>& open,
                                               const std::string& path, const ZEVO::Core::FileStamp& recognised,
                                               const CInputFileManager& readers)
{
    std::unique_ptr<ZEVO::CECGDocument> document;
    try {
        document = open();
    } catch (const std::exception&) {
        if (!ZEVO::Core::StampOf(path).IsSameState(recognised))
            throw std::runtime_error(ChangedFileText(path));
        throw;
    }
    if (!document) {
        if (!ZEVO::Core::StampOf(path).IsSameState(recognised))
            throw std::runtime_error(ChangedFileText(path));
        throw std::runtime_error("Unsupported file '" + path + "'");
    }
    if (!ZEVO::Core::StampOf(path).IsSameState(recognised)) {
        ZEVO::CECGManager* now = readers.FindReader(path);
        const bool ownFormat = now != nullptr && document->m_formatName == now->GetFormatName();
        // Nothing of this look is wanted: the document is made.
        RecognitionNotes::ClearRefusals();
        Core::ReleaseHeldMemory();
        if (!ownFormat)
            throw std::runtime_error(ChangedFileText(path));
    }
    return document;
}

// An unloaded document keeps the texts, attributes and types at the brief paths, empty attribute
// values included.
class CBriefSummary final : public ZEVO::CHeaderSummary
{
public:
    void Collect(CAnnotatedECG& header) override { m_values = CollectBriefHeader(header, true); }
    void Restore(CAnnotatedECG& header) override { WriteBriefValues(header, m_values); }

private:
    BriefValues m_values;
};

} // namespace

CDocumentPool* CDocumentPool::Instance()
{
    static CDocumentPool pool;
    return &pool;
}

CDocumentPool* CDocumentPool::Instance(unsigned limitMB)
{
    CDocumentPool* pool = Instance();
    pool->m_MemoryLimit = limitMB;
    // Readers refuse a recording that cannot fit the limit even with every other document unloaded.
    const bool bounded = limitMB != 0 && limitMB != 0xFFFFFFFFu;
    ZEVO::Core::SetMemoryBudget(bounded ? static_cast<std::uint64_t>(limitMB) << 20 : 0);
    return pool;
}

CDocumentPool::CDocumentPool()
    : m_Kernel(CKernel::Instance())
{
    // Recordings are opened and closed one after the other: on the C library's heap each open reuses
    // what the last gave back. The program's heap keeps freed memory a second only
    // (core/AllocatorSettings.cpp).
    ZEVO::Core::KeepFreedMemoryForReuse();
}

CDocumentPool::~CDocumentPool() = default;

ZEVO::CECGManager* CDocumentPool::CheckFile(const std::string& path, ZEVO::Core::FileStamp& recognised) const
{
    CheckPathNames(path);
    // One look at the file answers both questions.
    const boost::filesystem::file_status status = boost::filesystem::status(path);
    if (!boost::filesystem::exists(status))
        throw std::runtime_error("Path '" + path + "' does not exist.");
    if (boost::filesystem::is_directory(status))
        throw std::runtime_error("Path '" + path + "' is a directory.");
    recognised = ZEVO::Core::StampOf(path);
    ZEVO::CECGManager* reader = m_Kernel->GetInputFileManager()->FindReader(path);
    if (!reader) {
        // A reader that knew the file for one of its own says why it could not take it.
        const std::optional<std::string> refusal = RecognitionNotes::TakeRefusal(path);
        // A file this user may not read is said as such, not as one that no reader takes.
        ZEVO::Core::CReadOnlyFile file;
        std::string reason;
        const bool unreadable = boost::filesystem::is_regular_file(status) && !file.OpenRegular(path, &reason);
        // A file replaced while the readers looked at it (the last look included) was seen whole
        // by none of them: what they said is not said of the file as it is now.
        if (!ZEVO::Core::StampOf(path).IsSameState(recognised))
            throw std::runtime_error(ChangedFileText(path));
        if (unreadable)
            throw std::runtime_error(UnreadableFileText(path, reason));
        if (refusal)
            throw std::runtime_error(*refusal);
        throw std::runtime_error("Unsupported file '" + path + "'");
    }
    return reader;
}

void CDocumentPool::AddFile(const std::string& path, bool notify)
{
    AddEntry(path, notify);
    // No document is made here: what the reader kept from its recognition for one is given back.
    Core::ReleaseHeldMemory();
}

void CDocumentPool::AddEntry(const std::string& path, bool notify)
{
    if (m_Entries.count(path) != 0) {
        if (notify)
            FileAdded(path);
        return;
    }
    ZEVO::Core::FileStamp recognised;
    ZEVO::CECGManager* reader = CheckFile(path, recognised);
    MakeEntry(path)->second = Entry{nullptr, boost::posix_time::microsec_clock::local_time(), reader, recognised};
    if (notify)
        FileAdded(path);
}

CDocumentPool::Entries::iterator CDocumentPool::MakeEntry(const std::string& path)
{
    const auto [entry, made] = m_Entries.try_emplace(path);
    if (made) {
        // An entry that the index cannot take is not made either.
        try {
            m_Paths.emplace(nullptr, entry);
        } catch (...) {
            m_Entries.erase(entry);
            throw;
        }
    }
    return entry;
}

void CDocumentPool::SetDocument(Entries::iterator entry, std::shared_ptr<ZEVO::CECGDocument> document)
{
    // What may fail comes first; the entry's index item then moves to the document in its own node,
    // which takes no memory, so that the entry, the index and the count change together.
    const std::uint64_t samples = SamplesOf(document);
    auto item = m_Paths.extract(IndexItem{entry->second.document.get(), entry});
    if (item.empty()) {
        m_Paths.emplace(document.get(), entry);
    } else {
        item.value().first = document.get();
        m_Paths.insert(std::move(item));
    }
    m_SampleBytes = m_SampleBytes - entry->second.samples + samples;
    entry->second.samples = samples;
    // The document the entry held may go here: the index is in step before its destructor runs.
    std::swap(entry->second.document, document);
}

void CDocumentPool::EraseEntry(Entries::iterator entry)
{
    m_Paths.erase(IndexItem{entry->second.document.get(), entry});
    m_SampleBytes -= entry->second.samples;
    m_Entries.erase(entry);
}

void CDocumentPool::RecountDocument(const ZEVO::CECGDocument* document)
{
    if (!document)
        return;
    // What the document noted before is older.
    TakeChangedSamples();
    CountDocument(document, document->GetMemorySize());
}

void CDocumentPool::CountDocument(const ZEVO::CECGDocument* document, std::uint64_t samples)
{
    // Counted only where the pool holds it: documents that others made note their changes too.
    const auto count = [&](std::uint64_t& counted) {
        m_SampleBytes = m_SampleBytes - counted + samples;
        counted = samples;
    };
    for (auto item = m_Paths.lower_bound(document); item != m_Paths.end() && item->first == document; ++item)
        count(item->second->second.samples);
    for (auto& [forgotten, counted] : m_Forgotten)
        if (forgotten.get() == document)
            count(counted);
}

void CDocumentPool::TakeChangedSamples()
{
    ZEVO::CECGDocument::TakeChangedECGs(
        [this](const ZEVO::CECGDocument& document, std::uint64_t samples) { CountDocument(&document, samples); });
}

bool CDocumentPool::IndexOrder::operator()(const IndexItem& one, const IndexItem& other) const
{
    if (one.first != other.first)
        return std::less<const ZEVO::CECGDocument*>()(one.first, other.first);
    return one.second->first < other.second->first;
}

bool CDocumentPool::IndexOrder::operator()(const IndexItem& item, const ZEVO::CECGDocument* document) const
{
    return std::less<const ZEVO::CECGDocument*>()(item.first, document);
}

bool CDocumentPool::IndexOrder::operator()(const ZEVO::CECGDocument* document, const IndexItem& item) const
{
    return std::less<const ZEVO::CECGDocument*>()(document, item.first);
}

ZEVO::CECGDocument* CDocumentPool::GetDocument(const std::string& path, bool notify)
{
    AddEntry(path, notify);
    const auto found = m_Entries.find(path);
    if (found == m_Entries.end())
        throw std::runtime_error("Document is not cached");
    if (!found->second.document) {
        // Whatever the failure, no entry without a document is left behind.
        try {
            // The reader that accepted the file in AddFile opens it; the readers are not asked again.
            ZEVO::CECGManager* reader = found->second.reader;
            const ZEVO::Core::FileStamp recognised = reader ? found->second.recognised : ZEVO::Core::StampOf(path);
            SetDocument(found, OpenChosen(
                [&]() { return reader ? reader->CreateDocument(path, {}) : m_Kernel->GetInputFileManager()->OpenFile(path, {}); },
                path, recognised, *m_Kernel->GetInputFileManager()));
        } catch (...) {
            if (const auto failed = m_Entries.find(path); failed != m_Entries.end())
                EraseEntry(failed);
            throw;
        }
    }
    ZEVO::CECGDocument* document = found->second.document.get();
    // Whoever loaded its ECGs meanwhile (a page that shows it), the document is counted as it is.
    RecountDocument(document);
    if (notify)
        DocumentOpened(path, document);
    return document;
}

std::unique_ptr<ZEVO::CECGDocument> CDocumentPool::OpenDocument(const std::string& path) const
{
    ZEVO::Core::FileStamp recognised;
    ZEVO::CECGManager* reader = CheckFile(path, recognised);
    return OpenChosen([&]() { return reader->CreateDocument(path, {}); }, path, recognised,
                      *m_Kernel->GetInputFileManager());
}

ZEVO::CECGDocument* CDocumentPool::AddOpenedDocument(const std::string& path,
                                                     std::shared_ptr<ZEVO::CECGDocument> document, bool notify)
{
    const auto entry = MakeEntry(path);
    if (!entry->second.document) {
        entry->second.created = boost::posix_time::microsec_clock::local_time();
        SetDocument(entry, std::move(document));
    }
    if (!entry->second.document) {
        EraseEntry(entry);
        throw std::runtime_error("Unsupported file '" + path + "'");
    }
    ZEVO::CECGDocument* cached = entry->second.document.get();
    if (notify) {
        FileAdded(path);
        DocumentOpened(path, cached);
    }
    return cached;
}

ZEVO::CECGDocument* CDocumentPool::GetLoadedDocument(const std::string& path, bool notify)
{
    AddEntry(path, notify);
    ZEVO::CECGDocument* document = GetDocument(path, notify);
    if (!IsDocumentLoaded(*document)) {
        try {
            document->LoadECGs();
        } catch (...) {
            // The entry keeps the opened document with whatever the load left in it.
            RecountDocument(document);
            throw;
        }
    }
    // The document is loaded: nothing a reader kept for it is wanted any more.
    Core::ReleaseHeldMemory();
    RecountDocument(document);

    if (m_MemoryLimit != 0) {
        const std::list<std::string> keep{path};
        while ((GetKeptMemoryUsage() >> 20) >= m_MemoryLimit) {
            // The requested document alone may exceed the limit: it is handed out as it is.
            if (!UnloadOneOf(keep, notify))
                break;
        }
    }
    if (notify)
        DocumentLoaded(path, document);
    return document;
}

bool CDocumentPool::ForgetChangedDocument(const std::string& path, bool notify, ZEVO::CECGDocument* now)
{
    const auto found = m_Entries.find(path);
    if (found == m_Entries.end() || !found->second.document)
        return false;
    const std::shared_ptr<ZEVO::CECGDocument> document = found->second.document;
    // Only a document read from the file in the state it is in shows what the file holds: a file
    // whose state moved (touched, restored, rewritten by another tool) may hold anything else anew,
    // its annotations, median beats, interpretation and header among them, under the same recording.
    const bool untouched =
        document->m_fileStamp.exists && document->m_fileStamp.IsSameState(ZEVO::Core::StampOf(path));
    if (now == nullptr) {
        if (untouched)
            return false;
        Forget(found, notify);
        return true;
    }
    // The caller read the file as it is now: nothing is read here. Where it read the very state the
    // document stamped, the document shows what the caller read, unless the caller holds ECGs the
    // document has not read yet.
    const bool readAsStamped =
        untouched && now->m_fileStamp.exists && now->m_fileStamp.IsSameState(document->m_fileStamp);
    if (readAsStamped && (IsLoaded(document) || !IsDocumentLoaded(*now)))
        return false;
    // The caller's document, which holds the file as it is now, takes the entry's place, so that
    // nothing is read twice and no second copy is held.
    Forget(found, notify);
    return true;
}

void CDocumentPool::Forget(Entries::iterator entry, bool notify)
{
    // What the slots are handed lives until the last has returned, whatever the caller passed as
    // the path (the entry's own key among them): the entry goes first, so that the slots see the
    // pool without it.
    const std::string path = entry->first;
    const std::shared_ptr<ZEVO::CECGDocument> document = entry->second.document;
    // Only this entry is announced: a pool of thousands is not shown anew for one file. Told, the
    // pages take the document out of what they show before the signal returns, and it goes right
    // after; untold, they may still show it, and it stays (counted) until CloseAllDocuments: it is
    // kept before its entry goes.
    if (!notify) {
        m_Forgotten.emplace_back(document, entry->second.samples);
        m_SampleBytes += entry->second.samples;
    }
    EraseEntry(entry);
    if (notify)
        DocumentForgotten(path, document.get());
}

void CDocumentPool::AddDocument(ZEVO::CECGDocument* document, bool notify)
{
    if (!document)
        return;
    if (const auto cached = m_Paths.lower_bound(document); cached != m_Paths.end() && cached->first == document)
        throw std::runtime_error("Document already cached");

    std::shared_ptr<ZEVO::CECGDocument> owner(document);
    const std::string path = document->m_path;
    const auto entry = MakeEntry(path);
    SetDocument(entry, nullptr);
    entry->second = Entry{nullptr, boost::posix_time::microsec_clock::local_time()};
    if (notify)
        FileAdded(path);
    // The slots may have changed the pool.
    SetDocument(MakeEntry(path), owner);
    if (notify)
        DocumentOpened(path, document);
}

void CDocumentPool::CloseAllDocuments(bool notify)
{
    // The pool is empty, its index too, while the documents go.
    Entries leaving;
    leaving.swap(m_Entries);
    m_Paths.clear();
    m_SampleBytes = 0;
    leaving.clear();
    m_Forgotten.clear();
    Core::ReleaseHeldMemory();
    if (notify)
        PoolCleared();
}

void CDocumentPool::RestoreEntries(const Entries& entries, bool notify)
{
    CloseAllDocuments(notify);
    // Made aside and put in at once: a copy that fails leaves the pool closed, never half indexed.
    Entries restored(entries);
    std::set<IndexItem, IndexOrder> index;
    std::uint64_t samples = 0;
    for (auto entry = restored.begin(); entry != restored.end(); ++entry) {
        entry->second.samples = SamplesOf(entry->second.document);
        samples += entry->second.samples;
        index.emplace(entry->second.document.get(), entry);
    }
    m_Entries.swap(restored);
    m_Paths.swap(index);
    // What the slots of PoolCleared put in meanwhile goes, as the copy takes the pool's place.
    for (const auto& [path, entry] : restored)
        m_SampleBytes -= entry.samples;
    m_SampleBytes += samples;
    restored.clear();
    if (!notify)
        return;
    for (const auto& [path, entry] : entries) {
        if (!entry.document)
            continue;
        FileAdded(path);
        DocumentOpened(path, entry.document.get());
    }
}

unsigned CDocumentPool::GetDocumentCount(bool loadedOnly) const
{
    if (!loadedOnly)
        return static_cast<unsigned>(m_Entries.size());
    return static_cast<unsigned>(std::count_if(m_Entries.begin(), m_Entries.end(),
                                               [](const auto& entry) { return IsLoaded(entry.second.document); }));
}

bool CDocumentPool::HoldsDocument(const std::string& path) const
{
    const auto found = m_Entries.find(path);
    return found != m_Entries.end() && found->second.document != nullptr;
}

std::uint64_t CDocumentPool::GetMemoryUsage() const
{
    // What readers keep from a recognition for the document they make next counts too.
    std::uint64_t usage = Core::GetHeldMemory();
    for (const auto& entry : m_Entries)
        if (entry.second.document)
            usage += entry.second.document->GetMemorySize();
    // So do the documents forgotten while pages may still show them.
    for (const auto& forgotten : m_Forgotten)
        usage += forgotten.first->GetMemorySize();
    return usage;
}

std::uint64_t CDocumentPool::GetKeptMemoryUsage()
{
    TakeChangedSamples();
    return Core::GetHeldMemory() + m_SampleBytes;
}

std::string CDocumentPool::GetFileName(const ZEVO::CECGDocument* document) const
{
    // The first of its paths in path order.
    if (const auto cached = m_Paths.lower_bound(document); cached != m_Paths.end() && cached->first == document)
        return cached->second->first;
    throw std::runtime_error("Document is not cached");
}

void CDocumentPool::UnloadOldest(const std::list<std::string>& keep, bool notify)
{
    UnloadOneOf(keep, notify);
}

bool CDocumentPool::UnloadOneOf(const std::list<std::string>& keep, bool notify)
{
    // Only a loaded document that holds ECGs frees memory when unloaded; the earliest made goes.
    auto chosen = m_Entries.end();
    for (auto entry = m_Entries.begin(); entry != m_Entries.end(); ++entry) {
        const auto& document = entry->second.document;
        if (!IsLoaded(document) || document->empty())
            continue;
        if (std::find(keep.begin(), keep.end(), entry->first) != keep.end())
            continue;
        if (chosen == m_Entries.end() || entry->second.created < chosen->second.created)
            chosen = entry;
    }
    if (chosen == m_Entries.end())
        return false;

    const std::string path = chosen->first;
    ZEVO::Core::DebugTrace() << "Unloading file " << path << " (" << GetKeptMemoryUsage() << "/"
                             << static_cast<std::uint64_t>(m_MemoryLimit) * 1048576u << " - "
                             << GetDocumentCount(false) << "/" << GetDocumentCount(true) << ")"
                             << ZEVO::Core::DebugTraceEndl;
    Unload(path, *chosen->second.document, notify);
    return true;
}

void CDocumentPool::Unload(const std::string& path, ZEVO::CECGDocument& document, bool notify)
{
    // Whoever shows the document's ECGs hears of the unloading while they still exist, so that it
    // lets go of them before they are freed.
    if (notify)
        DocumentUnloaded(path, &document);
    CBriefSummary summary;
    try {
        document.Unload(summary);
    } catch (...) {
        // The ECGs may be gone already.
        RecountDocument(&document);
        throw;
    }
    RecountDocument(&document);
}

} // namespace ZEVO::PluginSystem
