#pragma once

#include "core/FileSystem.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <set>
#include <utility>

namespace ZEVO {
class CECGDocument;
class CECGManager;
}

namespace ZEVO::PluginSystem {

class CKernel;

// The process-wide cache of opened ECG documents, keyed by the path exactly as the caller gave it
// (byte-wise order). The pool owns every document; the plain pointers it hands out stay valid until
// CloseAllDocuments or the replacement of their entry. Signals are raised only when an operation's
// notify flag is set, synchronously on the calling thread.
class CDocumentPool
{
public:
    struct Entry
    {
        // Empty while the file has been checked but not opened yet.
        std::shared_ptr<ZEVO::CECGDocument> document;
        // Local time at which the entry was made.
        boost::posix_time::ptime created;
        // The reader that accepted the file when it was checked: the file is opened by it without
        // asking the readers again. Null for a document added whole.
        ZEVO::CECGManager* reader = nullptr;
        // The file as it was just before that reader was chosen for it.
        ZEVO::Core::FileStamp recognised = {};
        // The document's sample bytes as the pool counted them at the entry's last change
        // (GetKeptMemoryUsage); 0 without a document.
        std::uint64_t samples = 0;
    };
    using Entries = std::map<std::string, Entry>;

    // The single pool, created on the first call (after the kernel, so it goes first at exit).
    static CDocumentPool* Instance();
    // The same, and sets the memory limit in mebibytes of sample memory; 0: never unload. A limit
    // also bounds what one recording may take (Core::SetMemoryBudget).
    static CDocumentPool* Instance(unsigned limitMB);

    CDocumentPool(const CDocumentPool&) = delete;
    CDocumentPool& operator=(const CDocumentPool&) = delete;

    // Checks the path and makes an entry without a document. Throws std::runtime_error
    // "Cannot understand path '%s' (%s)", "Path '%s' does not exist.", "Path '%s' is a directory.",
    // UnreadableFileText for a file this user may not read, the reason of a reader that knew the
    // file but refused it, or "Unsupported file '%s'"; where no reader took the file and it changed
    // while they looked at it (another file moved to its name), ChangedFileText in place of these
    // three: none of the readers saw the file as it is now. Where the file changes after its reader was
    // chosen (another file moved to its name) and the reader then fails on it, or makes a document
    // of a file that its format no longer takes, the open that follows (GetDocument, OpenDocument)
    // throws ChangedFileText, not the reader's reason: the reader read a file it was not chosen for.
    // Another recording of the reader's format in its place is read as it is now.
    void AddFile(const std::string& path, bool notify);
    // The opened document of the path, opening it when needed. A failed open leaves no entry.
    ZEVO::CECGDocument* GetDocument(const std::string& path, bool notify);
    // The document with its ECGs loaded; then unloads other documents while the sample memory
    // reaches the limit.
    ZEVO::CECGDocument* GetLoadedDocument(const std::string& path, bool notify);
    // Opens the file into a document outside the pool: checks the path as AddFile does and has
    // the reader that takes it create the document. Touches no entry, so the progress dialog's
    // worker may read a file while the GUI thread uses the pool; the GUI thread then puts the
    // document in with AddOpenedDocument. Throws what AddFile and the reader throw.
    std::unique_ptr<ZEVO::CECGDocument> OpenDocument(const std::string& path) const;
    // Caches a document that OpenDocument made under path, as GetDocument would have (FileAdded,
    // then DocumentOpened, with notify). When the path holds a document already, that one stays
    // and the new one is dropped. Answers the cached document.
    ZEVO::CECGDocument* AddOpenedDocument(const std::string& path, std::shared_ptr<ZEVO::CECGDocument> document,
                                          bool notify);
    // For a file the user opens again (a command line, a later start, an open that keeps what is
    // loaded), so that the open reads the file as it is now. now is the file's document as the
    // caller has just read it (OpenDocument, its ECGs loaded or not), or null.
    // Only a document read from the file in the state the file is in stays: its stamp is the file's
    // state now (and, with now, the state now was read in), and it holds the ECGs now holds (loaded,
    // or now not loaded either). A file in another state (touched, restored, rewritten with the same
    // recording and other annotations, median beats, interpretation or header, another recording,
    // a file of another format) makes the entry go, whatever the document shows: with now, nothing
    // is read here, and now takes its place (AddOpenedDocument), so that the file is read once and
    // no second copy is held; without now, the open that follows reads the file anew.
    // An entry that goes is announced with notify by DocumentForgotten, which tells the pages to
    // take it out of what they show; the document goes once they have. Without notify it stays
    // (counted by GetMemoryUsage) until CloseAllDocuments, as pages may still point at it. True
    // when the entry went.
    bool ForgetChangedDocument(const std::string& path, bool notify, ZEVO::CECGDocument* now = nullptr);
    // Takes ownership of a document built elsewhere (a stub) and caches it under its path.
    // Throws "Document already cached" when this very object is in the pool.
    void AddDocument(ZEVO::CECGDocument* document, bool notify);
    // Closes every document (PoolCleared with notify).
    void CloseAllDocuments(bool notify);
    // Makes the pool hold exactly entries, a copy of begin()..end() taken earlier: the very
    // documents under their paths again. With notify: PoolCleared, then FileAdded and
    // DocumentOpened for each entry that holds a document, in path order.
    void RestoreEntries(const Entries& entries, bool notify);

    // Entries, or only those whose document is loaded.
    unsigned GetDocumentCount(bool loadedOnly) const;
    // Whether the path's entry holds an opened document (the study tree shows its rows).
    bool HoldsDocument(const std::string& path) const;
    // Bytes of 16-bit samples (leads and median beats) of every document (a forgotten one kept
    // too), and of what readers keep from a recognition for the document they make next.
    std::uint64_t GetMemoryUsage() const;
    // The same figure without a walk over the entries: the pool keeps each entry's sample bytes in
    // step with every change it makes to the entry or its document (an open, a load, failed or
    // not, an unload, a replacement, a removal), so that the memory limit costs a load no more in
    // a pool of thousands than in an empty one. The loads and releases that others ask of its
    // documents (a page that reads a recording it shows, Expand All's worker, on any thread), the
    // documents note as they end; the pool takes those notes in here
    // (ZEVO::CECGDocument::TakeChangedECGs), which costs what changed, not what the pool holds.
    std::uint64_t GetKeptMemoryUsage();
    std::uint32_t GetMemoryLimit() const { return m_MemoryLimit; }
    // The path under which this very document is cached; "Document is not cached" otherwise.
    std::string GetFileName(const ZEVO::CECGDocument* document) const;
    // Unloads the oldest loaded document whose path is not in keep (nothing when there is none).
    // With notify, DocumentUnloaded is raised before the document's ECGs are released: its
    // observers let go of what points into them then.
    void UnloadOldest(const std::list<std::string>& keep, bool notify);

    // The entries in path order.
    Entries::const_iterator begin() const { return m_Entries.begin(); }
    Entries::const_iterator end() const { return m_Entries.end(); }

private:
    CDocumentPool();
    ~CDocumentPool();

    bool UnloadOneOf(const std::list<std::string>& keep, bool notify);
    void Unload(const std::string& path, ZEVO::CECGDocument& document, bool notify);
    // Takes the entry out of the pool and announces it (see ForgetChangedDocument).
    void Forget(Entries::iterator entry, bool notify);
    // AddFile, keeping what the reader kept from its recognition for the document made next.
    void AddEntry(const std::string& path, bool notify);
    // Every entry is made, given its document and erased through these, so that m_Paths holds
    // exactly the entries of m_Entries and m_SampleBytes their sample bytes. Each change is whole or
    // none at all: one that fails (no memory) leaves the entries, the index and the count as they were.
    Entries::iterator MakeEntry(const std::string& path);
    void SetDocument(Entries::iterator entry, std::shared_ptr<ZEVO::CECGDocument> document);
    void EraseEntry(Entries::iterator entry);
    // The sample bytes of every entry that holds the document (and of the document where it is
    // forgotten) counted again, after its ECGs were loaded or released.
    void RecountDocument(const ZEVO::CECGDocument* document);
    // The same with the bytes given; a document the pool does not hold changes nothing.
    void CountDocument(const ZEVO::CECGDocument* document, std::uint64_t samples);
    // What the documents noted of their ECGs since the last call, counted.
    void TakeChangedSamples();
    // The checks of AddFile; answers the reader that takes the file, and the file's stamp just
    // before the reader was chosen in recognised.
    ZEVO::CECGManager* CheckFile(const std::string& path, ZEVO::Core::FileStamp& recognised) const;

    Entries m_Entries;
    // Every entry of m_Entries once, by its document (null for none) and then by its path: a pool
    // of thousands finds the entries of a document, the first of them in path order first, without
    // walking them all.
    using IndexItem = std::pair<const ZEVO::CECGDocument*, Entries::iterator>;
    struct IndexOrder
    {
        using is_transparent = void;
        bool operator()(const IndexItem& one, const IndexItem& other) const;
        bool operator()(const IndexItem& item, const ZEVO::CECGDocument* document) const;
        bool operator()(const ZEVO::CECGDocument* document, const IndexItem& item) const;
    };
    std::set<IndexItem, IndexOrder> m_Paths;
    // Documents whose entries ForgetChangedDocument took away without telling anyone: held until
    // CloseAllDocuments, each with its sample bytes as counted in m_SampleBytes.
    std::list<std::pair<std::shared_ptr<ZEVO::CECGDocument>, std::uint64_t>> m_Forgotten;
    // The sample bytes of every entry and every forgotten document.
    std::uint64_t m_SampleBytes = 0;
    CKernel* m_Kernel;

public:
    boost::signals2::signal<void(const std::string&)> FileAdded;
    boost::signals2::signal<void(const std::string&, ZEVO::CECGDocument*)> DocumentOpened;
    boost::signals2::signal<void(const std::string&, ZEVO::CECGDocument*)> DocumentLoaded;
    boost::signals2::signal<void(const std::string&, ZEVO::CECGDocument*)> DocumentUnloaded;
    boost::signals2::signal<void()> PoolCleared;
    // The path's entry went (ForgetChangedDocument): its document is no longer the pool's to list.
    // The path and the document handed to the slots stay valid until the last slot has returned
    // (the entry is gone already); then the pool lets go of the document, and a slot must have let
    // go of every pointer into it. The other entries are as they were.
    boost::signals2::signal<void(const std::string&, ZEVO::CECGDocument*)> DocumentForgotten;

private:
    // Mebibytes; the largest value after construction, 0 means never unload.
    std::uint32_t m_MemoryLimit = 0xFFFFFFFFu;
};

} // namespace ZEVO::PluginSystem
