#pragma once

#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax2/DeclHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class CTextDiversionTarget;

// A SAX2 reader for untrusted files: no validation, no schemas, no external DTD, no external
// entity of any kind (asking for one ends the parse), a small entity-expansion limit,
// namespaces on without prefix reporting. Files are read by path, never as URLs.
class CSecureSAX2Reader
{
public:
    // Throws std::runtime_error when the parser could not be initialised at load time.
    CSecureSAX2Reader();
    ~CSecureSAX2Reader();
    CSecureSAX2Reader(const CSecureSAX2Reader&) = delete;
    CSecureSAX2Reader& operator=(const CSecureSAX2Reader&) = delete;

    xercesc::SAX2XMLReader& Reader() { return *m_reader; }

    // Parses the local file; the parser's exceptions pass to the caller. With finished, the parse
    // ends as soon as it answers true (asked after each piece of markup).
    void ParseFile(const char* path, const std::function<bool()>& finished = {});
    // Parses bytes read earlier from the local file at path, exactly as the parser saw them then
    // (after any filter), as ParseFile parses the file: under its name and with the entity budget
    // of its size. No byte-level option applies, and the file itself is not read.
    void ParseBytesOf(const char* path, const std::string& bytes);
    // Parses the local file as ParseFile does with the filter of FilterBytesWith, going on from an
    // earlier parse of it that ended early: head is what the filter passed on of the file's first
    // `from` bytes then, and the filter goes on from where that parse left it. The parser reads
    // head, then the file from `from` on through the filter; the first `from` bytes are not read
    // again. No other byte-level option applies.
    void ParseFileAfter(const char* path, const std::string& head, std::uint64_t from);
    // For reads that want only some elements: the content of every element whose local name
    // (letter case aside; the names are given in lower case, shared with the caller) is not
    // among these is passed over unread, nested elements and waveform digits alike; the element
    // itself is still reported, without attributes lost. The whole content of an element named
    // among wholeNames (given alike) is read, whatever the names within it.
    void ReadContentOnlyOf(std::shared_ptr<const std::unordered_set<std::string>> lowerCaseNames,
                           std::shared_ptr<const std::unordered_set<std::string>> wholeNames = {});
    // For full reads whose target takes the text of some elements: that text goes from the
    // file's bytes to the target, around the parser, wherever the target shows that the parser
    // stands at its start (see CTextDivertingStream). The target must outlive the parses.
    void DivertTextTo(CTextDiversionTarget& target);
    // Ends the parse with a std::runtime_error as soon as an attribute value of the file runs
    // longer than this many bytes, before the parser has taken it in (0: no limit). For files
    // whose format holds no long attribute values: a hostile one then costs little to refuse.
    void LimitAttributeValues(std::size_t bytes);
    // For reads that need only part of a file's bytes: each piece read from the file is first
    // handed to filter, which keeps what the parser is to see at its front and answers how much.
    // The piece lies room bytes after bytes, so that the filter may give back up to room bytes it
    // held from earlier pieces; at the file's end it is handed an empty piece once, for those.
    void FilterBytesWith(std::function<std::size_t(char* bytes, std::size_t length)> filter, std::size_t room = 0);
    // Bytes taken from the file so far; the parser reads ahead of its callbacks by at most
    // ReadAhead bytes.
    const unsigned long long* BytesRead() const { return &m_bytesRead; }
    static constexpr unsigned long long ReadAhead = 1 << 20;

    // Documents of this suite declare no entities; a few are tolerated.
    static constexpr XMLSize_t EntityExpansionLimit = 100;
    // Every expansion yields at most one declared value, so the text that entities can add is
    // bounded by the limit times the declared values' length: that must stay within the file's
    // size (or this many characters for a small file), else the parse ends at the declaration.
    static constexpr unsigned long long SmallFileCharacters = 1 << 16;

private:
    class EntityBudget final : public xercesc::DeclHandler
    {
    public:
        void Reset(unsigned long long fileBytes);
        void internalEntityDecl(const XMLCh* name, const XMLCh* value) override;
        void elementDecl(const XMLCh*, const XMLCh*) override {}
        void attributeDecl(const XMLCh*, const XMLCh*, const XMLCh*, const XMLCh*, const XMLCh*) override {}
        void externalEntityDecl(const XMLCh*, const XMLCh*, const XMLCh*) override {}

    private:
        unsigned long long m_allowed = 0;
        unsigned long long m_declared = 0;
    };

    class RefusingResolver final : public xercesc::EntityResolver
    {
    public:
        xercesc::InputSource* resolveEntity(const XMLCh* publicId, const XMLCh* systemId) override;
    };

    unsigned long long m_bytesRead = 0;
    std::shared_ptr<const std::unordered_set<std::string>> m_keptNames;
    std::shared_ptr<const std::unordered_set<std::string>> m_wholeNames;
    CTextDiversionTarget* m_divertTarget = nullptr;
    std::function<std::size_t(char*, std::size_t)> m_filter;
    std::size_t m_filterRoom = 0;
    std::size_t m_attributeLimit = 0;
    xercesc::SecurityManager m_security;
    RefusingResolver m_resolver;
    EntityBudget m_entityBudget;
    std::unique_ptr<xercesc::SAX2XMLReader> m_reader;
};

// Call only inside a catch block of a parse: the reader's error text for the exception being
// handled. With runtimeErrorsOwnText, a std::runtime_error gives its own text (the HL7
// readers); otherwise it counts as unexpected (the vocabulary reader).
std::string DescribeParseFailure(const char* path, bool runtimeErrorsOwnText);

// Whether the parser was initialised when the library was loaded.
bool IsXMLParserInitialised();
