#pragma once

#include "core/FileSystem.h"

#include <boost/serialization/version.hpp>

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace ZEVO::PluginSystem {
class CKernel;
}

namespace ZEVO {

class CECGDocument;

// The brief record of one document kept in a suite state file: format name, path, expected ECG
// count and the brief information of its header, as one Boost text archive. Loading rebuilds the
// document through its reader without opening the file.
class CECGDocumentStubSerializer
{
public:
    CECGDocumentStubSerializer();
    ~CECGDocumentStubSerializer();

    // Fills the record from the document (adding to what the record holds: its brief values and the
    // types of its typed values) and writes its archive to out. Returns true.
    bool Save(ZEVO::CECGDocument* document, std::ostream& out);

    // Reads one archive and has the reader of its format create the document, with the brief
    // values written into its header, the file's stamp and the recording's shape the record keeps
    // (none for a record of an earlier build: the first load then takes them); the caller owns the
    // result. Throws
    // std::runtime_error "Error in deserialization: %s" for a broken archive or an ECG count that
    // the named file cannot hold (every ECG takes at least one byte of it; a file that is not there
    // yet bounds nothing, as it is read only later), and "Unsupported fileType: %s" for a format
    // whose reader is not loaded. Keys other than the brief paths and their attributes are ignored.
    // A record of an earlier build kept no types: a value with a unit takes the type "PQ".
    std::unique_ptr<ZEVO::CECGDocument> Load(std::istream& in, ZEVO::PluginSystem::CKernel* kernel);

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

    ZEVO::CECGDocument* m_document = nullptr;
    std::string m_formatName;
    std::string m_path;
    std::uint16_t ECGNr = 0;
    std::map<std::string, std::string> BriefXPaths;
    // The document's file as it was when its header was read (CECGDocument::m_fileStamp), kept from
    // version 1 of the record on; the document rebuilt from the record loads its ECGs from that file,
    // or from a file whose header read again is the record's. A record of version 0 keeps none.
    ZEVO::Core::FileStamp m_fileStamp;
    // CECGDocument::m_recordingShape, kept from version 2 of the record on.
    std::string m_recordingShape;
};

} // namespace ZEVO

BOOST_CLASS_VERSION(ZEVO::CECGDocumentStubSerializer, 2)
