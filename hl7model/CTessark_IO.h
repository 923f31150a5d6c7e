#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CAnnotatedECG;
class CTagSubtreeStore;
class CTagTextSink;
class CTagValidator;

// Reads and writes one CAnnotatedECG as an HL7 v3 annotated-ECG XML file (UTF-8). The reader
// walks the existing tree in step with the file, so the tree's classes decide what is kept.
// Failures answer false and leave their text in GetLastError.
class CTessark_IO
{
public:
    // The document is not owned and may be null; a null producer name means the default one.
    explicit CTessark_IO(CAnnotatedECG* document, const char* producerName = nullptr);
    CTessark_IO(const CTessark_IO&) = default;
    CTessark_IO& operator=(const CTessark_IO&) = default;
    virtual ~CTessark_IO() = default;

    // Cleans the document and reads the whole file into it. With keepComments, the comments
    // before the root element go to the document's second header comment. A read that fails
    // leaves what was filled before the failure.
    bool ReadXML(const char* fileName, bool keepComments = false, CTagValidator* validator = nullptr);

    // Cleans the document and stores only the attributes and texts of the elements at the
    // given paths (or abbreviations), each at its first occurrence. The read ends once every
    // path was found; waveform digits are passed over unless a path asks for them.
    bool BriefReadXML(const char* fileName, const std::vector<std::string>& paths);

    // What a brief read settles besides the values, for readers that decide on a file by it.
    struct BriefReadControl
    {
        // Asked after each value stored: true ends the read there, the answer being settled.
        std::function<bool(CAnnotatedECG&)> settled;
        // A path of plain steps whose elements are counted as the full read will find them
        // (names matched exactly); the read then goes to the end of the file.
        std::string countedPath;
        // Out: the local name of the document element, also when the parse failed after it.
        std::string rootName;
        // Out: the elements found at countedPath.
        std::size_t counted = 0;
    };
    bool BriefReadXML(const char* fileName, const std::vector<std::string>& paths, BriefReadControl& control);

    // The document as XML text.
    bool WriteXML(std::string* text);
    // The document into the file; the old file is replaced only when all was written.
    bool WriteXML(const char* fileName);

    const std::string& GetLastError() const { return m_lastError; }

    // The full read hands the text of the elements the sink takes to it, not to the tree; not
    // owned, null for none.
    void SetTextSink(CTagTextSink* sink) { m_textSink = sink; }
    // The full read records the subtrees the store defers there instead of building them, unless
    // a validator is given; not owned, null for none.
    void SetSubtreeStore(CTagSubtreeStore* store) { m_subtreeStore = store; }

private:
    CAnnotatedECG* m_document;
    std::string m_lastError;
    std::string m_producerName;
    CTagTextSink* m_textSink = nullptr;
    CTagSubtreeStore* m_subtreeStore = nullptr;
};
