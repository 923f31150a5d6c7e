#pragma once

#include <xercesc/sax2/DefaultHandler.hpp>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ZEVO::Core {
class CXmlDomDocument;
class CXmlDomNode;
}

// How the vendor XML readers (Philips Sierra, GE MUSE, Mortara, GE CardioSoft) tell their files:
// from the file's head, which must name the format's root element, then one non-validating SAX2
// pass over the whole file with a verifier that records which elements and values it met,
// wherever they stand. Their reads of a file they took tell it again from what they read, with
// the same head rule and verifier.
namespace ZEVO::InputPlugins {

struct WaveformPlace;

// A verifier lives for one recognition. It overrides the content callbacks it needs; the error
// callbacks stay those of DefaultHandler, so warnings and recoverable errors are ignored and a
// fatal error ends the pass. Elements are reported with namespaces off: uri and localname are
// empty, qname is the name as written.
class CVendorXmlVerifier : public xercesc::DefaultHandler
{
public:
    // Whether what the pass met makes the file one of the reader's.
    virtual bool IsValid() const = 0;
    // Why a file that the pass showed to be the reader's cannot be read (a value that cannot
    // serve); empty when the file is not the reader's or can be read.
    virtual std::string RefusalReason() const { return {}; }
    // What the file lacks of the reader's files, when IsValid() is false (see HasNo), for the
    // refusal of a read that met another file than the one recognised.
    virtual std::string Lacking() const = 0;

protected:
    // The local part of a reported element name (the qualified name after its prefix), UTF-8.
    static std::string LocalName(const XMLCh* localname, const XMLCh* qname);
    // Appends reported character data, UTF-8.
    static void AppendCharacters(std::string& collected, const XMLCh* chars, XMLSize_t length);
    // Whole comparison without regard to ASCII letter case and without trimming, as every
    // verifier compares element names and their texts.
    static bool SameText(std::string_view a, std::string_view b);
};

// What a file lacks of a reader's files, as a refusal says it: "it has no a, no b and no c" of the
// things (seen, name) not seen.
std::string HasNo(std::initializer_list<std::pair<bool, std::string>> things);

// What differs between the readers in the recognition: the text logged when the parser runs out
// of memory, the source and line of the WARNING record, what the file's head must show, and the
// verifier.
struct VendorXmlRecognition
{
    const char* outOfMemoryText;
    const char* logSource;
    int logLine;
    // An element name the verifier cannot accept a file without (any letter case), or null. A
    // file that cannot hold it is refused without the pass: see MayHoldElementNamed.
    const char* requiredName = nullptr;
    // Where the reader's files keep their samples, or null. The pass then reads the markup only
    // (see CWaveformFilter): the verifier must take nothing from the text of these places or from
    // the values of these attributes.
    const std::vector<WaveformPlace>* waveforms = nullptr;
    // The names of the format's root elements (any letter case), of which a file of the format
    // holds one, wherever it stands: a file may wrap it in other elements. A file longer than
    // HeadBytes whose first HeadBytes name none of them as an element is refused from its head,
    // unread beyond it; so is a shorter one that cannot hold requiredName.
    std::vector<std::string> rootNames = {};
    // Elements nested deeper than this (the root element is level 1) end the pass: real files of
    // the format never come near it. 0 sets no bound.
    unsigned maxDepth = 0;
    // The format as the reader's refusal of another format's file names it ("Philips Sierra XML").
    const char* formatText = "";
    // A new verifier of the reader's: what a read of the reader's files applies to the tree it
    // read (RequireRecognised). Null: the read checks nothing.
    std::unique_ptr<CVendorXmlVerifier> (*newVerifier)() = nullptr;
};

// How much of a file recognition reads before it refuses a long one whose head shows no root
// element of the reader's format; a read keeps as many of the file's first bytes to judge them so
// too (RequireRecognised), and to tell a file of the format that breaks off from another text
// (RequireFormatHead).
constexpr std::size_t HeadBytes = 1 << 16;

// The first bytes of the file a read parsed, as it kept them: at most HeadBytes, and whether they
// are all of the file.
struct FileHead
{
    std::string bytes;
    bool whole = true;

    // Keeps what of these bytes read from the file's start on (the next length of them) falls
    // within the head.
    void Take(const char* read, std::size_t length);
};

// Whether the file at path may hold an element of this name (letter case aside). A text that
// begins with '<' (after a UTF-8 byte-order mark) writes every element's name, perhaps after a
// prefix, right after a '<' of its own bytes, unless a document type declaration lets entities
// build names from character references: when such a text has no declaration and no '<' is
// followed by the name, no parse could meet the element. Any other file (UTF-16, one with a
// declaration, one that cannot be read) may hold it.
bool MayHoldElementNamed(const std::string& path, std::string_view name);
// The same for an element of each of the names (at most 31), in one look through the whole file,
// which ends where all are found.
bool MayHoldElementsNamed(const std::string& path, const std::vector<std::string_view>& names);

// Parses the whole file at path with the verifier and answers its IsValid(). A file that parses
// but does not satisfy the verifier, or that is refused from its head (see rootNames) and so is
// not parsed, leaves a WARNING record with an empty message. A file the
// verifier knew for the reader's but refuses (RefusalReason), one that holds more than one element
// of a root name (see CFormatElementCount), or one whose elements nest deeper than maxDepth, leaves
// the reason in the record and as the refusal the user sees (RecognitionNotes). A
// file that does not parse (not well-formed, unreadable, an external entity, a verifier that
// throws) leaves a WARNING record with the reason; when what was parsed before the failure already
// made IsValid() true (a file of the reader's cut short), that reason is also the refusal the user
// sees. A path that is not a regular file (a pipe, a device, a folder) is refused before it is
// opened. Never throws.
bool RecogniseVendorXml(const std::string& path, CVendorXmlVerifier& verifier, const VendorXmlRecognition& reader);

// A read of the reader's file (its header, its ECG) meets another file than the one the readers
// recognised where the file was replaced since, even where its state looks the same to the clock.
// It applies the reader's whole recognition to what it parsed: a new verifier
// (reader.newVerifier) to the tree it loaded from path, and the judgement of the file's head
// (see rootNames) to head, the first bytes of the file it parsed (null: it parsed the markup that
// recognition kept of the file, whose head recognition judged). It refuses what recognition
// refuses: a file the verifier knew for the reader's but refuses throws std::runtime_error
// "'<path>' cannot be read: <RefusalReason>", any other "'<path>' is not a <formatText> file: "
// and what it lacks, or "its first <HeadBytes> bytes name no <root names> element"; a file of the
// reader's that holds more than one element of a root name throws CFormatElementCount's refusal.
// What the verifier throws passes on.
void RequireRecognised(const Core::CXmlDomDocument& document, const std::string& path,
                       const VendorXmlRecognition& reader, const FileHead* head);

// The element of the format in a loaded tree: the document element where it is named as a root
// element of the format, else the element so named (any letter case), which a file that wraps it
// in other elements holds, and of which a tree that RequireRecognised let pass holds one; the
// document element where none is.
// What the reader's steps read relative to "the document element" they read relative to this one.
Core::CXmlDomNode FormatElement(const Core::CXmlDomDocument& document, const VendorXmlRecognition& reader);

// Why a reader's steps find nothing in a tree whose format element (FormatElement) recognition
// took although it is written in another letter case than the format writes it (rootNames): the
// steps name the items as the format writes them. "the reader reads the element <name>, which the
// file writes <written>"; empty when the element is written as the format writes it.
std::string FormatElementWrittenOtherwise(const Core::CXmlDomDocument& document, const VendorXmlRecognition& reader);

// The same for a file whose text did not load (head: its first bytes as the parser read them, at
// most HeadBytes): it is refused unless those bytes begin with markup (after a byte-order mark and
// white space) and may name a root element of the format, letter case aside, so that a file of the
// format that breaks off or goes wrong keeps the parser's reason. A text in UTF-16 (a byte-order
// mark, or a zero byte among its first four bytes) may. The refusal's text ends with the parser's
// reason.
void RequireFormatHead(std::string_view head, const std::string& path, const std::string& parseReason,
                       const VendorXmlRecognition& reader);

// Loads the file at path into document as it stands, as document.load does, and tells a file of the
// reader's format from another's by what was read (RequireRecognised, or RequireFormatHead on the
// first bytes the parser read of a file that did not load). True when it loaded; false, with the
// parser's reason in the document, for a file of the format that does not load. Throws the refusal
// of another format's file.
bool LoadVendorFile(Core::CXmlDomDocument& document, const std::string& path, const VendorXmlRecognition& reader);

} // namespace ZEVO::InputPlugins
