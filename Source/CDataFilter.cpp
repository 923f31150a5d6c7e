/*
 * Sorts opened documents into four label maps, builds a selection by intersecting the document
 * sets of up to three levels, and announces it on the bus. Two states are kept apart: the current
 * selection with its result, which the Set calls build, and the applied one, which the getters
 * report and the state record saves. ApplyFilter copies the first to the second. Pool signals keep
 * the maps in step with the open documents. Loading a state rebuilds the selection but leaves the
 * announcement to the end of file parsing, so the state has to be loaded after the start message,
 * which resets everything.
 */
#include "Source/CDataFilter.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "core/CBoundedTextIArchive.h"
#include "ecgmodel/CECGDocument.h"
#include "hl7model/TessarkHeader.h"
#include "core/LogLevel.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "Source/CStateFile.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <istream>
#include <sstream>
#include <stdexcept>

using ZEVO::Framework::CCommunicationManager;
using ZEVO::PluginSystem::CDocumentPool;

namespace {

// The module's state record: the applied filter and the files of its documents.
struct CFilterRecord
{
    // A field that is not read keeps this default, so a record damaged at its start comes out as
    // no filter at all.
    int FirstLevelType = CDataFilter::NoLevel;
    int SecondLevelType = CDataFilter::NoLevel;
    int ThirdLevelType = CDataFilter::NoLevel;
    std::vector<std::string> FirstLevelLables;
    std::vector<std::string> SecondLevelLables;
    std::vector<std::string> ThirdLevelLables;
    std::vector<std::string> FileNames;
    // How many of the seven fields above were read whole, in their order.
    int m_fieldsRead = 0;

    template <class Archive>
    void save(Archive& archive, const unsigned int /*version*/) const
    {
        // A text archive stores the values without their names, so this order is the format and
        // load must read in the same one.
        archive << BOOST_SERIALIZATION_NVP(FirstLevelType);
        archive << BOOST_SERIALIZATION_NVP(SecondLevelType);
        archive << BOOST_SERIALIZATION_NVP(ThirdLevelType);
        archive << BOOST_SERIALIZATION_NVP(FirstLevelLables);
        archive << BOOST_SERIALIZATION_NVP(SecondLevelLables);
        archive << BOOST_SERIALIZATION_NVP(ThirdLevelLables);
        archive << BOOST_SERIALIZATION_NVP(FileNames);
    }

    // A field is taken only once it was read whole, so a record damaged part-way keeps the
    // fields before the damage and leaves the others as they were.
    template <class Archive>
    void load(Archive& archive, const unsigned int /*version*/)
    {
        // HasLabelsOf counts on this order, the three kinds first and then the three label lists,
        // so moving a field means changing its arithmetic too.
        LoadField(archive, "FirstLevelType", FirstLevelType);
        LoadField(archive, "SecondLevelType", SecondLevelType);
        LoadField(archive, "ThirdLevelType", ThirdLevelType);
        LoadField(archive, "FirstLevelLables", FirstLevelLables);
        LoadField(archive, "SecondLevelLables", SecondLevelLables);
        LoadField(archive, "ThirdLevelLables", ThirdLevelLables);
        LoadField(archive, "FileNames", FileNames);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    template <class Archive, class Field>
    void LoadField(Archive& archive, const char* name, Field& field)
    {
        // The archive may throw halfway through a list. Reading into a local value first leaves
        // the field untouched and uncounted in that case.
        Field value{};
        archive >> boost::serialization::make_nvp(name, value);
        field = std::move(value);
        ++m_fieldsRead;
    }

    // Level 0, 1 or 2 came with its labels: a kind whose labels were lost would filter by
    // nothing and hide every recording.
    bool HasLabelsOf(int level) const { return m_fieldsRead > 3 + level; }
};

CFilterRecord RecordOf(const int (&kinds)[3], const std::vector<std::string> (&labels)[3])
{
    // FileNames stays empty here; OnSaveState adds the paths.
    CFilterRecord record;
    record.FirstLevelType = kinds[0];
    record.SecondLevelType = kinds[1];
    record.ThirdLevelType = kinds[2];
    record.FirstLevelLables = labels[0];
    record.SecondLevelLables = labels[1];
    record.ThirdLevelLables = labels[2];
    return record;
}

// Reads length bytes, growing the buffer only as the bytes arrive, so a length that the stream
// cannot hold costs no more memory than the stream has.
std::string ReadRecord(std::istream& stream, long length)
{
    constexpr std::streamsize Chunk = 64 * 1024;
    std::string body;
    std::streamsize left = length;
    // A length of 150000 is read as 65536, 65536 and 18928 bytes. If the stream ends early, the
    // short read leaves the loop with the bytes that came.
    while (left > 0 && stream) {
        const std::size_t had = body.size();
        const std::streamsize want = std::min(left, Chunk);
        body.resize(had + static_cast<std::size_t>(want));
        stream.read(body.data() + had, want);
        const std::streamsize got = stream.gcount();
        // Cuts off the part of the chunk that was not filled, so a short stream adds no zero bytes
        // to the record.
        body.resize(had + static_cast<std::size_t>(got));
        left -= got;
        if (got < want)
            break;
    }
    return body;
}

} // namespace

CDataFilter* CDataFilter::Instance(CCommunicationManager* bus)
{
    // The static is built once, with the bus of the first call. If that first bus is null, later
    // calls do not register the filter, so the call with the real bus has to come first.
    static CDataFilter filter(bus);
    return &filter;
}

CDataFilter::CDataFilter(CCommunicationManager* bus)
    : CModule("DataFilter")
{
    if (bus != nullptr)
        bus->RegisterModule(this);
    Reset();
    m_bReapplyPending = false;
}

CDataFilter::~CDataFilter()
{
    // A bus that was destroyed first has unregistered the filter already (OnUnRegister).
    if (!HasProperty("CommManager"))
        return;
    // An exception leaving a destructor would end the program, so a failing lookup or
    // unregistration is swallowed.
    try {
        if (auto* bus = GetProperty<CCommunicationManager*>("CommManager"))
            bus->UnRegisterModule(this);
    } catch (...) {
    }
}

void CDataFilter::OnRegister()
{
    // The document pool must be available as a property before the filter is registered, because
    // the signals are connected here. The handlers capture this, so the connections are kept as
    // members that end with the filter.
    auto* pool = GetProperty<CDocumentPool*>("DocumentPool");
    m_documentOpened = pool->DocumentOpened.connect(
        [this](const std::string& path, ZEVO::CECGDocument* document) { AddDocument(path, document); });
    m_poolCleared = pool->PoolCleared.connect([this] { Reset(); });
    m_documentForgotten = pool->DocumentForgotten.connect(
        [this](const std::string&, ZEVO::CECGDocument* document) { RemoveDocument(document); });
}

void CDataFilter::OnUnRegister()
{
    m_documentOpened.disconnect();
    m_poolCleared.disconnect();
    m_documentForgotten.disconnect();
    // The destructor and WarnDamagedRecord look for this property to tell whether there is still a
    // bus to talk to.
    RemoveProperty("CommManager");
}

void CDataFilter::OnData(const char* /*sender*/, const char* dataName, boost::any* /*payload*/)
{
    // Building a std::string from a null pointer is undefined, so a null name becomes an empty one
    // that matches neither message.
    const std::string name = dataName != nullptr ? dataName : "";
    // Reset also drops a pending reapplication, so a filter loaded before this message is lost,
    // while one loaded between the two messages is announced at the second.
    if (name == "StartOfParsingInputFiles")
        Reset();
    else if (name == "EndOfParsingInputFiles" && m_bReapplyPending)
        ApplyFilter();
}

void CDataFilter::AddDocument(const std::string& /*path*/, ZEVO::CECGDocument* document)
{
    if (document == nullptr)
        return;
    // The trial map is filled last below, so a document found in it has reached the other three as
    // well, and searching this one map is enough.
    for (const auto& entry : m_trials)
        if (entry.second.count(document) != 0)
            return;
    CAnnotatedECG& header = document->m_annotatedECG;
    m_subjects[ZEVO::TESSARK::Subject::GetId(header, NotAvailable)].insert(document);
    m_visits[ZEVO::TESSARK::Visit::GetCode(header, NotAvailable)].insert(document);
    m_sites[ZEVO::TESSARK::Site::GetId(header, NotAvailable)].insert(document);
    m_trials[ZEVO::TESSARK::Study::GetId(header, NotAvailable)].insert(document);
}

void CDataFilter::Reset()
{
    // The maps and sets hold pointers into the pool, so they are emptied together; one left behind
    // could point to a deleted document.
    m_trials.clear();
    m_visits.clear();
    m_subjects.clear();
    m_sites.clear();
    m_appliedDocuments.clear();
    m_applied = CSelection();
    m_bReapplyPending = false;
    ClearSelection();
}

void CDataFilter::RemoveDocument(ZEVO::CECGDocument* document)
{
    // A label goes when this removal takes its last document. Erasing returns the next entry, so
    // the iterator is advanced by hand only where nothing was erased.
    for (LabelMap* labels : {&m_trials, &m_sites, &m_subjects, &m_visits})
        for (auto label = labels->begin(); label != labels->end();)
            if (label->second.erase(document) != 0 && label->second.empty())
                label = labels->erase(label);
            else
                ++label;
    // Both sets must lose the pointer too: ApplyFilter would send it on and OnSaveState would read
    // its path.
    m_result.erase(document);
    m_appliedDocuments.erase(document);
}

CDataFilter::LabelMap* CDataFilter::MapOf(int kind)
{
    switch (kind) {
    case Trial:
        return &m_trials;
    case Site:
        return &m_sites;
    case Subject:
        return &m_subjects;
    case Visit:
        return &m_visits;
    default:
        return nullptr;
    }
}

void CDataFilter::GetLabels(int kind, std::vector<std::string>& labels)
{
    labels.clear();
    if (const LabelMap* map = MapOf(kind))
        for (const auto& entry : *map)
            labels.push_back(entry.first);
}

void CDataFilter::ClearSelection()
{
    // The applied filter is not touched, so the getters still report the filter in force while a
    // new selection is built.
    m_current = CSelection();
    m_result.clear();
}

CDataFilter::DocumentSet CDataFilter::DocumentsOf(int kind, const std::vector<std::string>& labels)
{
    DocumentSet documents;
    LabelMap* map = MapOf(kind);
    if (map == nullptr)
        return documents;
    for (const std::string& label : labels) {
        try {
            // Indexing adds an unknown label to the map with an empty set. It brings in no
            // documents, but GetLabels lists it from then on.
            const DocumentSet& labelled = (*map)[label];
            documents.insert(labelled.begin(), labelled.end());
        } catch (const std::exception&) {
            // One label that cannot be added costs only its own documents.
        }
    }
    return documents;
}

void CDataFilter::SetFirstLevel(int kind, std::vector<std::string> labels)
{
    // This level replaces the result instead of narrowing it, so it has to come before the others.
    // The kinds of later levels are left alone, which is why ClearSelection belongs before it.
    m_current.kinds[0] = kind;
    m_result = DocumentsOf(kind, labels);
    m_current.labels[0] = std::move(labels);
}

void CDataFilter::NarrowBy(int level, int kind, std::vector<std::string> labels)
{
    m_current.kinds[level] = kind;
    // The labels must be looked up before the next line moves them away.
    const DocumentSet allowed = DocumentsOf(kind, labels);
    m_current.labels[level] = std::move(labels);
    // Keeps the intersection: a result of A, B and C with B and D allowed leaves B. Without a
    // first level the result is empty and stays so.
    for (auto it = m_result.begin(); it != m_result.end();)
        it = allowed.count(*it) != 0 ? std::next(it) : m_result.erase(it);
}

void CDataFilter::SetSecondLevel(int kind, std::vector<std::string> labels)
{
    NarrowBy(1, kind, std::move(labels));
}

void CDataFilter::SetThirdLevel(int kind, std::vector<std::string> labels)
{
    NarrowBy(2, kind, std::move(labels));
}

void CDataFilter::ApplyFilter()
{
    // Any explicit application also settles a pending one, so the end of parsing does not announce
    // the filter a second time.
    m_bReapplyPending = false;
    if (m_current.kinds[0] == NoLevel) {
        // Later levels may have been set without a first one; with no first level there is no
        // filter and so no result.
        m_result.clear();
        SendNullData("FilterOff");
    } else {
        const std::vector<ZEVO::CECGDocument*> documents(m_result.begin(), m_result.end());
        SendData("FilterOn", documents);
    }
    // Copied after the send, so code that asks for the applied filter while SendData runs still
    // gets the previous one.
    m_applied = m_current;
    m_appliedDocuments = m_result;
}

void CDataFilter::GetFirstLevel(int& kind, std::vector<std::string>& labels) const
{
    // Reports the applied level, not the one being built, so an abandoned selection does not show
    // up here.
    kind = m_applied.kinds[0];
    labels = m_applied.labels[0];
}

void CDataFilter::GetSecondLevel(int& kind, std::vector<std::string>& labels) const
{
    kind = m_applied.kinds[1];
    labels = m_applied.labels[1];
}

void CDataFilter::GetThirdLevel(int& kind, std::vector<std::string>& labels) const
{
    kind = m_applied.kinds[2];
    labels = m_applied.labels[2];
}

void CDataFilter::OnSaveState(std::ostream* stream)
{
    // Saves the applied filter; a selection built but not applied is not written.
    CFilterRecord record = RecordOf(m_applied.kinds, m_applied.labels);
    for (const ZEVO::CECGDocument* document : m_appliedDocuments)
        record.FileNames.push_back(document->m_path);
    boost::archive::text_oarchive archive(*stream);
    archive << boost::serialization::make_nvp("DataFilter", record);
}

void CDataFilter::OnLoadState(std::istream* stream, long length)
{
    // Comes before the length check, so an empty record still clears the current selection but
    // leaves the applied filter as it is.
    ClearSelection();
    if (length <= 0 || stream == nullptr)
        return;
    // A damaged record ends the reading without a word to the user: the filter keeps what was
    // read whole before the damage and the rest of the state file loads. No text or list in the
    // record may claim more than the record's bytes.
    CFilterRecord record;
    try {
        // The record's bytes are taken from the stream before any parsing, so damage inside them
        // does not leave the stream stuck in the middle of the record.
        const std::string bytes = ReadRecord(*stream, length);
        std::istringstream body(bytes);
        ZEVO::Core::CBoundedTextIArchive archive(body, bytes.size());
        archive >> boost::serialization::make_nvp("DataFilter", record);
    } catch (const std::exception& error) {
        WarnDamagedRecord(error.what());
    } catch (...) {
        WarnDamagedRecord("unknown error");
    }
    const int kinds[3] = {record.FirstLevelType, record.SecondLevelType, record.ThirdLevelType};
    const std::vector<std::string>* labels[3] = {&record.FirstLevelLables, &record.SecondLevelLables,
                                                 &record.ThirdLevelLables};
    for (int level = 0; level < 3; ++level) {
        // With five fields read, levels 0 and 1 keep their kinds (5 > 3 and 5 > 4), while level 2
        // fails (5 > 5) and becomes NoLevel.
        m_applied.kinds[level] = record.HasLabelsOf(level) ? kinds[level] : NoLevel;
        m_applied.labels[level] = *labels[level];
    }
    // Must run before the levels are set: a file the pool opens here comes back through
    // DocumentOpened into AddDocument, and SetFirstLevel finds documents only in the label maps.
    try {
        auto* pool = GetProperty<CDocumentPool*>("DocumentPool");
        for (const std::string& file : record.FileNames)
            m_appliedDocuments.insert(pool->GetDocument(file, true));
    } catch (...) {
        // A file that no longer opens ends the list; the documents found so far stay.
    }
    if (m_applied.kinds[0] == NoLevel)
        return;
    SetFirstLevel(m_applied.kinds[0], m_applied.labels[0]);
    // Nothing is announced yet; OnData calls ApplyFilter when parsing ends. The flag is set here
    // because ClearSelection and the Set calls do not touch it.
    m_bReapplyPending = true;
    if (m_applied.kinds[1] != NoLevel)
        SetSecondLevel(m_applied.kinds[1], m_applied.labels[1]);
    if (m_applied.kinds[2] != NoLevel)
        SetThirdLevel(m_applied.kinds[2], m_applied.labels[2]);
}

void CDataFilter::WarnDamagedRecord(const std::string& reason)
{
    const std::string& file = CStateFile::GetLoadingFile();
    const std::string text = "The data filter's record in the state file " + (file.empty() ? std::string("being read") : file)
        + " is damaged (" + reason + "): the filter keeps what was read before the damage";
    // This runs inside the catch handlers of OnLoadState, so an exception from the logging would
    // break off the loading that those handlers are meant to keep going.
    try {
        if (HasProperty("CommManager"))
            GetProperty<CCommunicationManager*>("CommManager")
                ->GetLogger()
                ->Log(ZEVO::Logging::WARNING, __FILE__, __LINE__, text);
    } catch (...) {
    }
}
