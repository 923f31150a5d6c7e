#include "Lib-PluginSystem/CECGDocumentStubSerializer.h"

#include "Lib-PluginSystem/BriefInformation.h"
#include "core/CBoundedTextIArchive.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "ecgmodel/CECGDocument.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace ZEVO {

namespace {

std::runtime_error DeserializationError(const std::string& reason)
{
    return std::runtime_error("Error in deserialization: " + reason);
}

// Records of earlier builds keep the attributes of a typed value without its type, which the value
// takes them under: a value with a unit is a physical quantity ("PQ"), the one type whose own
// attributes name a unit (an age among them). An element without a type takes no type here.
void WithTypesOfEarlierRecords(ZEVO::PluginSystem::BriefValues& values)
{
    const std::string unit = "/@unit";
    ZEVO::PluginSystem::BriefValues types;
    for (const auto& [key, value] : values) {
        if (!key.ends_with(unit))
            continue;
        const std::string element = key.substr(0, key.size() - unit.size());
        if (values.count(element + "/@xsi:type") == 0)
            types.emplace(element + "/@xsi:type", "PQ");
    }
    values.merge(types);
}

} // namespace

CECGDocumentStubSerializer::CECGDocumentStubSerializer() = default;
CECGDocumentStubSerializer::~CECGDocumentStubSerializer() = default;

template <class Archive>
void CECGDocumentStubSerializer::serialize(Archive& ar, const unsigned int version)
{
    ar & boost::serialization::make_nvp("formatName", m_formatName);
    ar & boost::serialization::make_nvp("path", m_path);
    ar & BOOST_SERIALIZATION_NVP(ECGNr);
    ar & BOOST_SERIALIZATION_NVP(BriefXPaths);
    if (version < 1)
        return;
    ar & boost::serialization::make_nvp("fileExists", m_fileStamp.exists);
    ar & boost::serialization::make_nvp("fileDevice", m_fileStamp.device);
    ar & boost::serialization::make_nvp("fileInode", m_fileStamp.inode);
    ar & boost::serialization::make_nvp("fileSize", m_fileStamp.size);
    ar & boost::serialization::make_nvp("fileChanged", m_fileStamp.changedSeconds);
    ar & boost::serialization::make_nvp("fileChangedNs", m_fileStamp.changedNanoseconds);
    ar & boost::serialization::make_nvp("fileStatusChanged", m_fileStamp.statusChangedSeconds);
    ar & boost::serialization::make_nvp("fileStatusChangedNs", m_fileStamp.statusChangedNanoseconds);
    if (version < 2)
        return;
    ar & boost::serialization::make_nvp("recordingShape", m_recordingShape);
}

bool CECGDocumentStubSerializer::Save(ZEVO::CECGDocument* document, std::ostream& out)
{
    m_document = document;
    m_formatName = document->m_formatName;
    m_path = document->m_path;
    ECGNr = document->m_expectedECGs;
    m_fileStamp = document->m_fileStamp;
    m_recordingShape = document->m_recordingShape;
    for (const auto& value : ZEVO::PluginSystem::CollectBriefHeader(document->m_annotatedECG, false))
        BriefXPaths.insert(value);

    boost::archive::text_oarchive archive(out);
    archive << boost::serialization::make_nvp("CECGDocumentStub", *this);
    return true;
}

std::unique_ptr<ZEVO::CECGDocument> CECGDocumentStubSerializer::Load(std::istream& in,
                                                                     ZEVO::PluginSystem::CKernel* kernel)
{
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream stream(text);
    try {
        ZEVO::Core::CBoundedTextIArchive archive(stream, text.size());
        archive >> boost::serialization::make_nvp("CECGDocumentStub", *this);
    } catch (const boost::archive::archive_exception& e) {
        throw DeserializationError(e.what());
    }
    // A state file is outside input: the count is bounded by the bytes of the file it names, and
    // only brief information is written.
    std::error_code missing;
    if (std::filesystem::is_regular_file(m_path, missing)) {
        const std::uintmax_t bytes = std::filesystem::file_size(m_path, missing);
        if (!missing && ECGNr > bytes)
            throw DeserializationError("ECG count " + std::to_string(ECGNr) + " out of range: " + m_path +
                                       " holds " + std::to_string(bytes) + " bytes");
    }

    std::unique_ptr<ZEVO::CECGDocument> document =
        kernel->GetInputFileManager()->CreateDocumentStub(m_formatName, m_path, ECGNr);
    if (!document)
        throw std::runtime_error("Unsupported fileType: " + m_formatName);
    // The reader stamped the file as it is now; the document stands for the file the record was
    // saved from.
    document->m_fileStamp = m_fileStamp;
    document->m_recordingShape = m_recordingShape;
    ZEVO::PluginSystem::BriefValues accepted;
    for (const auto& value : BriefXPaths)
        if (ZEVO::PluginSystem::IsBriefKey(value.first))
            accepted.insert(value);
    WithTypesOfEarlierRecords(accepted);
    ZEVO::PluginSystem::WriteBriefValues(document->m_annotatedECG, accepted);
    return document;
}

} // namespace ZEVO

// Callers that build stub archives of their own (state-file tools, tests) use the text archives.
template void ZEVO::CECGDocumentStubSerializer::serialize(boost::archive::text_oarchive&, const unsigned int);
