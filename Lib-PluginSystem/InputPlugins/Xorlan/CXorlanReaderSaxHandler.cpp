/*
 * Turns the SAX events of one pass into document content. A header pass takes the subject, study
 * and visit identities and the recording's start and end; a full pass takes the digitiser's
 * settings, the traces and the samples of each lead. Samples come as decimal text or Base64,
 * either from the parser's DATA attribute or straight from the file where the filter located them,
 * and every route ends in the same sink. Order matters: DATE, TIME and CHANNEL build on each other
 * for the recording end, and the lead chosen last by LEAD1 .. LEAD12 or CHANNEL receives the trace
 * text that follows.
 */
#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanReaderSaxHandler.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanECGDocument.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanModule.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanParsing.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanSamples.h"
#include "core/CBase64.h"
#include "core/DebugTrace.h"
#include "core/LargeMemory.h"
#include "core/LogLevel.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"
#include "hl7model/TranscodeXMLText.h"

#include <boost/algorithm/string/predicate.hpp>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <stdexcept>

namespace ZEVO::Xorlan {

namespace {

using xercesc::Attributes;
using xercesc::XMLString;

// Element names match in any letter case, whereas the attribute names handed to Attr must match
// exactly, as in "value" or "FlipH".
bool Is(const XMLCh* name, const char16_t* expected)
{
    return XMLString::compareIString(name, expected) == 0;
}

// The attribute's text as written; empty when it is absent.
std::string Attr(const Attributes& attributes, const char16_t* name)
{
    return TranscodeXMLText(attributes.getValue(name), false);
}

// A piece of file text short enough for a message.
std::string Quoted(const std::string& text)
{
    // A text of 30 characters is shown as its first 24 and three dots; one of 24 is shown whole.
    return "\"" + (text.size() > 24 ? text.substr(0, 24) + "..." : text) + "\"";
}

// The leads LEAD1 .. LEAD12 and the CHANNEL names select, in file order.
const char* LeadName(int index)
{
    return LeadSpecification::Names[LeadSpecification::I + index];
}

// 0 .. 11 for the elements LEAD1 .. LEAD12 (any letter case), -1 for any other name.
int LeadElement(const XMLCh* name)
{
    const std::string text = TranscodeXMLText(name, false);
    for (int lead = 0; lead < 12; ++lead) {
        // The whole name is compared, so LEAD12 gives 11 and is not mistaken for LEAD1, which
        // gives 0.
        if (boost::algorithm::iequals(text, "LEAD" + std::to_string(lead + 1)))
            return lead;
    }
    return -1;
}

// Calls take(token) for every token of decimal text; blanks, tabs, line ends and double quotes
// separate them.
template <class Take>
void ForEachToken(const std::string& text, Take take)
{
    const char* separators = " \n\r\t\"";
    std::size_t begin = text.find_first_not_of(separators);
    while (begin != std::string::npos) {
        const std::size_t end = text.find_first_of(separators, begin);
        // A take that returns false ends the walk. The last token may have no separator after it;
        // end is then npos, and so is the next begin, which ends the loop.
        if (!take(std::string_view(text).substr(begin, end == std::string::npos ? std::string::npos : end - begin)))
            return;
        begin = text.find_first_not_of(separators, end);
    }
}

// Appends decoded samples to a lead. Samples not recorded before the first recorded one move the
// lead's start; later ones keep their place as missing samples.
class CSampleSink
{
public:
    explicit CSampleSink(CDataChannel<short>& channel) : m_channel(channel) {}

    // For the input missing, missing, 5, missing, 7 the lead holds 5, missing, 7 and the leading
    // count is 2. Inside the lead the channel's own missing value is stored, which may differ from
    // the marker in the input.
    void Add(short sample)
    {
        if (sample == CDataChannel<short>::MissingSample) {
            if (m_channel.m_samples.empty())
                ++m_leadingMissing;
            else
                m_channel.m_samples.push_back(m_channel.m_missingSample);
        } else {
            m_channel.m_samples.push_back(sample);
        }
    }

    // The samples of a lead that holds none yet, decoded whole, taken as Add takes them one by one.
    void TakeAll(std::vector<short>&& samples)
    {
        // When every sample is missing, first is the end: the lead stays empty and the count
        // covers all of them.
        const auto first = std::find_if(samples.begin(), samples.end(),
                                        [](short sample) { return sample != CDataChannel<short>::MissingSample; });
        m_leadingMissing += static_cast<std::int32_t>(first - samples.begin());
        samples.erase(samples.begin(), first);
        if (m_channel.m_missingSample != CDataChannel<short>::MissingSample)
            std::replace(samples.begin(), samples.end(), CDataChannel<short>::MissingSample, m_channel.m_missingSample);
        // This assignment replaces whatever the channel held, which is why the lead must be empty
        // beforehand.
        m_channel.m_samples = std::move(samples);
    }

    std::int32_t LeadingMissing() const { return m_leadingMissing; }

private:
    CDataChannel<short>& m_channel;
    std::int32_t m_leadingMissing = 0;
};

// Unlike a trace, a lead does not tolerate a bad token: the exception ends the pass.
void DecodeText(const std::string& data, const std::string& lead, CSampleSink& sink)
{
    ForEachToken(data, [&](std::string_view token) {
        const auto value = ToInt16(token);
        if (!value)
            throw std::runtime_error("Invalid sample " + Quoted(std::string(token)) + " in CHANNEL " + lead);
        sink.Add(*value);
        return true;
    });
}

// Takes the text by value because the blanks and line feeds are removed in place before decoding.
// Text with nothing left after that is no error and adds no sample.
void DecodeBase64(std::string data, const std::string& lead, CSampleSink& sink)
{
    std::erase(data, '\n');
    std::erase(data, ' ');
    if (data.empty())
        return;
    std::string bytes;
    // The length goes to the decoder as an int, so a longer text is refused before the cast could
    // change it.
    if (data.size() > static_cast<std::size_t>(INT_MAX) ||
        !Core::CBase64::decode(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), bytes))
        throw std::runtime_error("Invalid Base64 data in CHANNEL " + lead);
    if (bytes.size() % 2 != 0)
        throw std::runtime_error("Base64 data of CHANNEL " + lead + " ends inside a sample");
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        // The low byte comes first: the bytes 0x2C 0x01 give 300, and 0xFF 0xFF give -1.
        sink.Add(static_cast<short>(static_cast<std::uint16_t>(low | (high << 8))));
    }
}

// A token of decimal sample text that arrives in pieces, read as ToInt16 reads it whole.
class CSampleToken
{
public:
    // Separators are not stored, so a length of zero means that no token has begun, and a run of
    // separators ends nothing.
    bool Empty() const { return m_length == 0; }

    void Take(char c)
    {
        // Characters beyond the buffer are still counted and checked; only their text is lost,
        // which nothing but the error message needs.
        if (m_length < m_text.size())
            m_text[m_length] = c;
        // A sign may only lead: "+5" and "-5" read, "+-5" does not.
        if (c >= '0' && c <= '9') {
            m_digits = true;
            // The value stops growing at Overflow, so a token of any length fits the integer: the
            // largest step is 100000 * 10 + 9. The cap is above both sample limits, so End still
            // refuses such a token.
            m_value = std::min<std::int32_t>(m_value * 10 + (c - '0'), Overflow);
        } else if (m_length == 0 && (c == '+' || c == '-')) {
            m_negative = c == '-';
        } else {
            // The fault is only noted here and reported by End, so that the message can show the
            // token and not just its beginning up to the bad character.
            m_bad = true;
        }
        ++m_length;
    }

    // Hands the token's value to sink, or throws the reader's error naming it; then starts again.
    void End(CSampleSink& sink, const std::string& lead)
    {
        // The magnitude is kept without its sign, so the limit depends on it: -32768 is a sample,
        // 32768 is not.
        const std::int32_t most = m_negative ? 32768 : 32767;
        // A lone sign has no digit and is refused as well.
        if (m_bad || !m_digits || m_value > most)
            throw std::runtime_error("Invalid sample " +
                                     Quoted(std::string(m_text.data(), std::min(m_length, m_text.size()))) +
                                     " in CHANNEL " + lead);
        sink.Add(static_cast<short>(m_negative ? -m_value : m_value));
        // The stored text needs no clearing, as a length of zero lets the next token overwrite it.
        m_length = 0;
        m_value = 0;
        m_negative = m_digits = m_bad = false;
    }

private:
    static constexpr std::int32_t Overflow = 100000;

    // The first characters: Quoted() shows 24 and marks a longer token.
    std::array<char, 25> m_text{};
    std::size_t m_length = 0;
    std::int32_t m_value = 0;
    bool m_negative = false;
    bool m_digits = false;
    bool m_bad = false;
};

bool IsTextSeparator(char c)
{
    // These are the separators ForEachToken uses. The two sets must stay equal, or the same file
    // would give different samples through the filter and through the parser.
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '"';
}

// DecodeText over the samples' pieces in the file.
void DecodeTextPieces(InputPlugins::CWaveformFile& file, const InputPlugins::WaveformPieces& where,
                      const std::string& lead, CSampleSink& sink)
{
    // The token lives outside the callback because a block of bytes may end inside a number: "12"
    // followed by "34" in the next block of the same piece reads as 1234.
    CSampleToken token;
    file.ReadPieces(where, [&](const char* bytes, std::size_t length, bool pieceEnds) {
        for (std::size_t i = 0; i < length; ++i) {
            if (!IsTextSeparator(bytes[i]))
                token.Take(bytes[i]);
            else if (!token.Empty())
                token.End(sink, lead);
        }
        // The end of a piece closes a token just as a separator does, so a number never runs on
        // from one piece into the next.
        if (pieceEnds && !token.Empty())
            token.End(sink, lead);
    });
}

// DecodeBase64 over the samples' pieces in the file, for a lead that holds no samples yet. The
// bytes are decoded straight into the samples' storage, where on a little-endian machine each
// pair of them already is its sample.
void DecodeBase64Pieces(InputPlugins::CWaveformFile& file, const InputPlugins::WaveformPieces& where,
                        const std::string& lead, CSampleSink& sink)
{
    std::uint64_t characters = 0;
    for (const auto& [first, last] : where.pieces)
        characters += last - first;
    // Without white space the text gives exactly this many bytes, and never more.
    const auto most = static_cast<std::size_t>(characters / 4 * 3 / 2 + 2);
    // The sum above rounds down to whole groups, and the two extra samples leave room for an
    // unfinished group and an odd byte. Eight characters give 8 / 4 * 3 / 2 + 2 = 5 samples, 10
    // bytes of room for at most 6 decoded bytes.
    std::vector<short> samples;
    samples.reserve(most);
    // All of it is written at once, page after page: it is mapped in one go.
    Core::AdviseLargePages(samples.data(), most * sizeof(short));
    Core::MapForWriting(samples.data(), most * sizeof(short));
    // This stays within the reserved capacity, so the storage does not move away from the pages
    // prepared above. The elements must exist before the decoder writes into them through bytes.
    samples.resize(most);
    auto* bytes = reinterpret_cast<unsigned char*>(samples.data());
    std::size_t filled = 0;
    Core::CBase64::Decoder decoder;
    file.ReadPieces(where, [&](const char* text, std::size_t length, bool) {
        // The decoder keeps its state between blocks, so a group of four characters may be split
        // across two of them; filled marks where the next bytes go.
        filled += decoder.Take(reinterpret_cast<const unsigned char*>(text), length, bytes + filled);
    });
    std::size_t last = 0;
    // Finish adds the bytes still held back, counted in last, and reports text that does not end
    // properly.
    if (!decoder.Finish(bytes + filled, last))
        throw std::runtime_error("Invalid Base64 data in CHANNEL " + lead);
    filled += last;
    if (filled % 2 != 0)
        throw std::runtime_error("Base64 data of CHANNEL " + lead + " ends inside a sample");
    // Cuts the estimate down to what was decoded: the 6 bytes from eight characters without
    // padding leave 3 of the 5 samples.
    samples.resize(filled / 2);
    if constexpr (std::endian::native != std::endian::little) {
        for (short& sample : samples) {
            // Both bytes are read before the sample is overwritten, so the conversion can work in
            // place.
            const auto* pair = reinterpret_cast<const unsigned char*>(&sample);
            sample = static_cast<short>(static_cast<std::uint16_t>(pair[0] | (pair[1] << 8)));
        }
    }
    sink.TakeAll(std::move(samples));
}

// Trace positions: values that do not convert end the trace silently; missing ones are skipped.
void AppendTrace(const std::string& text, std::vector<std::int16_t>& trace)
{
    ForEachToken(text, [&](std::string_view token) {
        const auto value = ToInt16(token);
        // Stops at the first token that does not convert and keeps what came before: "10 11 x 12"
        // leaves 10 and 11.
        if (!value)
            return false;
        // A skipped position leaves no gap, so the x and y traces of a lead can differ in length.
        if (*value != CDataChannel<short>::MissingSample)
            trace.push_back(*value);
        return true;
    });
}

} // namespace

// Keeps a reference to the document and a plain pointer to the filter, and owns neither. Both must
// outlive the handler, whose destructor still writes to the document. Without a filter, samples
// are null and the parser supplies all data.
CXorlanReaderSaxHandler::CXorlanReaderSaxHandler(CXorlanECGDocument& document, bool headerOnly,
                                                 CXorlanSampleFilter* samples)
    : m_document(document)
    , m_samples(samples)
    , m_headerOnly(headerOnly)
{
    // A pass read again starts the shape anew.
    if (m_headerOnly)
        m_document.m_channelShape.clear();
}

void CXorlanReaderSaxHandler::startDocument()
{
    Core::DebugTrace() << "CXorlanReaderSaxHandler::startDocument()" << Core::DebugTraceEndl;
    InputPlugins::PluginLog(Logging::FINEST, XorlanSource, __LINE__, "ZEVO XML Start reading Document");
}

CXorlanReaderSaxHandler::~CXorlanReaderSaxHandler()
{
    // A parse that breaks off does not get to endDocument, so the end found so far is stored here.
    // After a complete parse this does nothing, because storing clears m_end.
    StoreRecordingEnd();
}

void CXorlanReaderSaxHandler::endDocument()
{
    StoreRecordingEnd();
    Core::DebugTrace() << "CXorlanReaderSaxHandler::endDocument()" << Core::DebugTraceEndl;
    InputPlugins::PluginLog(Logging::FINEST, XorlanSource, __LINE__, "ZEVO XML End reading Document");
}

void CXorlanReaderSaxHandler::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                           const Attributes& attributes)
{
    CheckDepth(++m_depth);
    // Recognition sees every element in both passes, since ReadFile asks it afterwards whether the
    // file qualifies and how many PLAXEN_ECG elements it had.
    m_recognition.startElement(uri, localname, qname, attributes);
    // The filter has to hear of the element before it is handled, because ReadChannel asks it for
    // the samples of the CHANNEL just started.
    if (m_samples)
        m_samples->ElementStarts(qname);
    if (m_headerOnly)
        HeaderElement(localname, attributes);
    else
        FullElement(localname, attributes);
}

void CXorlanReaderSaxHandler::endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname)
{
    --m_depth;
    m_recognition.endElement(uri, localname, qname);
}

bool CXorlanReaderSaxHandler::HeaderElement(const XMLCh* name, const Attributes& attributes)
{
    CAnnotatedECG& ecg = m_document.m_annotatedECG;
    auto attr = [&](const char16_t* attribute) { return Attr(attributes, attribute); };
    if (Is(name, u"PATIENT")) {
        TESSARK::Subject::SetId(ecg, attr(u"ID"));
        TESSARK::Subject::SetOID(ecg, attr(u"ROOT"));
        TESSARK::Subject::SetInitials(ecg, attr(u"INITIALS"));
        // An absent or empty gender is not passed on, unlike the other attributes of the patient,
        // which are set even when empty.
        if (const std::string gender = attr(u"GENDER"); !gender.empty())
            TESSARK::Subject::SetGender(ecg, gender);
        TESSARK::Subject::SetDob(ecg, attr(u"DOB"), "%Y%m%d");
    } else if (Is(name, u"INVESTIGATOR")) {
        TESSARK::Investigator::SetId(ecg, attr(u"ID"));
        TESSARK::Investigator::SetOID(ecg, attr(u"ROOT"));
    } else if (Is(name, u"CLINICAL_TRIAL")) {
        TESSARK::Study::SetId(ecg, attr(u"ID"));
        TESSARK::Study::SetOID(ecg, attr(u"ROOT"));
    } else if (Is(name, u"SITE")) {
        TESSARK::Site::SetId(ecg, attr(u"ID"));
        TESSARK::Site::SetOID(ecg, attr(u"ROOT"));
    } else if (Is(name, u"VISIT")) {
        TESSARK::Visit::SetCode(ecg, attr(u"CODE"));
        TESSARK::Visit::SetCodeSystem(ecg, attr(u"CODESYSTEM"));
    } else if (Is(name, u"DATE")) {
        // DATE starts the text anew and TIME appends to it, so DATE must come first: eight digits
        // of date and six of time make the fourteen the format below expects.
        m_start = attr(u"VALUE");
        // The decoded start belongs to the old text and must be decoded again.
        m_startTime.reset();
    } else if (Is(name, u"TIME")) {
        m_start += attr(u"VALUE");
        m_startTime.reset();
        // The start in the annotated ECG changes on the next line, so the cached copy used for
        // comparison is dropped too.
        m_storedStart.reset();
        TESSARK::Waveform::SetRecordingStartDateTime(ecg, m_start, 0, "%Y%m%d%H%M%S");
    } else if (Is(name, u"CHANNEL")) {
        SetRecordingEnd(attributes);
        m_document.m_channelShape += attr(u"NAME") + " " + attr(u"OFFSET") + "+" + attr(u"DURATION") + " ms " +
                                     attr(u"SAMPLE_FREQ") + " Hz; ";
    } else {
        return false;
    }
    return true;
}

// The end is the start plus the channel's offset and duration in ms; it is kept when it lies
// after the stored start (or that start cannot be read), so the last such channel decides. Any
// failure leaves it: the header pass reads what it can.
void CXorlanReaderSaxHandler::SetRecordingEnd(const Attributes& attributes)
{
    try {
        const auto offset = ToInt16(Attr(attributes, u"OFFSET"));
        const auto duration = ToInt16(Attr(attributes, u"DURATION"));
        // An attribute that does not read as a 16-bit number, or a sum below zero, leaves the end
        // that an earlier channel gave.
        if (!offset || !duration || *offset + *duration < 0)
            return;
        const auto decoded = [](const std::string& text) -> std::optional<CFdaDateTime> {
            try {
                return CFdaDateTime(text.c_str());
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
        // The optional is nested: an unset outer one means not tried yet, an empty inner one means
        // the text could not be decoded. A bad start is therefore decoded once and not again for
        // every channel.
        if (!m_startTime)
            m_startTime = decoded(m_start);
        if (!*m_startTime)
            return; // no start to count from
        CFdaDateTime end = **m_startTime;
        // Milliseconds become microseconds: offset 500 and duration 10000 move the end 10,500,000
        // microseconds past the start.
        end.AddMicroseconds(std::int64_t(*offset + *duration) * 1000);
        if (!m_storedStart)
            m_storedStart =
                decoded(TESSARK::Waveform::GetRecordingStartDateTime(m_document.m_annotatedECG, "%FDA", 0, ""));
        // A later channel overwrites the end even when it stops earlier than the one before.
        if (!*m_storedStart || **m_storedStart < end)
            m_end = end;
    } catch (const std::exception&) {
        // An attribute that cannot be read or an end outside the calendar: this channel
        // decides nothing.
    }
}

// Runs from the destructor, so a failure is logged and not passed on. Only SetRecordingEnd sets
// m_end, so in a full pass there is nothing to store.
void CXorlanReaderSaxHandler::StoreRecordingEnd() noexcept
{
    if (!m_end)
        return;
    try {
        TESSARK::Waveform::SetRecordingEndDateTime(m_document.m_annotatedECG, m_end->Format("%FDA"), 0, "%FDA");
    } catch (const std::exception& error) {
        InputPlugins::PluginLog(Logging::WARNING, XorlanSource, __LINE__,
                                std::string("Cannot store the recording end: ") + error.what());
    }
    m_end.reset();
}

// Handles one element and returns whether its name was known. A text default in the document, such
// as the file name, survives only while its element is absent: an element without the attribute
// sets it to empty.
bool CXorlanReaderSaxHandler::FullElement(const XMLCh* name, const Attributes& attributes)
{
    CXorlanECGDocument& state = m_document;
    auto attr = [&](const char16_t* attribute) { return Attr(attributes, attribute); };
    if (Is(name, u"SPONSOR")) {
        TESSARK::Sponsor::SetId(state.m_annotatedECG, attr(u"ID"));
        TESSARK::Sponsor::SetOID(state.m_annotatedECG, attr(u"ROOT"));
    } else if (Is(name, u"FILE_NAME")) {
        state.m_fileName = attr(u"value");
    } else if (Is(name, u"SPEED_FROM_NEXALP")) {
        state.m_speed = static_cast<float>(LeadingDouble(attr(u"value")));
    } else if (Is(name, u"GAIN_FROM_NEXALP")) {
        state.m_gain = static_cast<float>(LeadingDouble(attr(u"value")));
    } else if (Is(name, u"DPI_FROM_NEXALP")) {
        state.m_dpi = LeadingInt(attr(u"value"));
    } else if (Is(name, u"GRIDLENGTH_FROM_NEXALP")) {
        state.m_gridLength = static_cast<float>(LeadingDouble(attr(u"value")));
        state.m_gridRange = LeadingInt(attr(u"range"));
    } else if (Is(name, u"GRIDMODE_FROM_NEXALP")) {
        state.m_gridMode = LeadingInt(attr(u"value"));
    } else if (Is(name, u"INPUT_FILE_NAME")) {
        state.m_inputFileName = attr(u"value");
    } else if (Is(name, u"PLAXEN_USER")) {
        state.m_user = attr(u"value");
    } else if (Is(name, u"DIGITIZATION_DATE_TIME")) {
        state.m_digitizationStart = attr(u"start");
        state.m_digitizationEnd = attr(u"end");
    } else if (Is(name, u"LIMB_DERIVATION_MODE")) {
        state.m_limbDerivationMode = LeadingInt(attr(u"value"));
    } else if (Is(name, u"IMAGE_ADJUST")) {
        state.m_contrast = LeadingDouble(attr(u"contrast"));
        state.m_brightness = LeadingDouble(attr(u"brightness"));
        state.m_angle = static_cast<float>(LeadingDouble(attr(u"angle")));
        state.m_flipHorizontal = LeadingInt(attr(u"FlipH")) != 0;
        state.m_flipVertical = LeadingInt(attr(u"FlipV")) != 0;
        state.m_newWidth = LeadingInt(attr(u"NewWidth"));
        state.m_newHeight = LeadingInt(attr(u"NewHeight"));
    } else if (Is(name, u"SYNCHRONIZATION_AREA")) {
        state.m_synchronizationStart = LeadingInt(attr(u"start_time"));
        state.m_synchronizationStop = LeadingInt(attr(u"stop_time"));
    } else if (Is(name, u"XPOS")) {
        // The positions are the element's text, which arrives later in characters(); the flag
        // makes that method take it.
        m_xTracePending = true;
    } else if (Is(name, u"YPOS")) {
        m_yTracePending = true;
    } else if (Is(name, u"CHANNEL")) {
        ReadChannel(attributes);
    } else if (const int lead = LeadElement(name); lead >= 0) {
        // Chooses the lead for the traces that follow, and for a CHANNEL whose NAME matches no
        // lead.
        m_lead = lead;
    } else {
        return false;
    }
    return true;
}

void CXorlanReaderSaxHandler::ReadChannel(const Attributes& attributes)
{
    const std::string name = Attr(attributes, u"NAME");
    // A NAME that matches none of the twelve leaves m_lead as the last LEAD element or CHANNEL set
    // it.
    for (int lead = 0; lead < 12; ++lead) {
        if (boost::algorithm::iequals(name, LeadName(lead)))
            m_lead = lead;
    }
    const std::string label = LeadName(m_lead);

    // Reads a required number. An absent attribute gives empty text and is reported like any other
    // text that does not convert, whereas the header pass passes over such a channel's end.
    auto number = [&](const char16_t* attribute, const char* attributeName) {
        const std::string text = Attr(attributes, attribute);
        const auto value = ToInt16(text);
        if (!value) {
            InputPlugins::PluginLog(Logging::WARNING, XorlanSource, __LINE__, "Bad Lexical cast reading ZEVO XML");
            throw std::runtime_error(std::string("Bad Lexical cast reading ZEVO XML: ") + attributeName + " " +
                                     Quoted(text) + " in CHANNEL " + label);
        }
        return *value;
    };
    const std::int16_t offset = number(u"OFFSET", "OFFSET");
    const std::int16_t rate = number(u"SAMPLE_FREQ", "SAMPLE_FREQ");
    const std::int16_t resolution = number(u"UNITS_PER_MV", "UNITS_PER_MV");
    if (offset < 0)
        throw std::runtime_error("Invalid OFFSET in CHANNEL " + label + ": " + std::to_string(offset) + " ms");
    // Resolution and rate are cast to unsigned types below, where -1 would turn into a huge
    // number, so both must be positive here.
    if (resolution <= 0)
        throw std::runtime_error("Invalid UNITS_PER_MV in CHANNEL " + label + ": " + std::to_string(resolution));
    if (rate <= 0)
        throw std::runtime_error("Invalid SAMPLE_FREQ in CHANNEL " + label + ": " + std::to_string(rate) + " Hz");
    // Any other ENCODING, or none, means decimal text.
    const bool base64 = boost::algorithm::iequals(Attr(attributes, u"ENCODING"), "BASE64");

    if (m_document.empty() || !m_document.front())
        throw std::logic_error("The full pass needs the document's ECG");
    CECG& ecg = *m_document.front();
    const CLeadID lead(static_cast<LeadSpecification::LEAD_SPECIFICATION>(LeadSpecification::I + m_lead), "");
    // A second channel of a lead replaces its samples and keeps its resolution and rate.
    CDataChannel<short>* channel = ecg.FindChannel(lead);
    if (channel) {
        InputPlugins::PluginLog(Logging::WARNING, XorlanSource, __LINE__,
                                "CHANNEL " + label + " is given again: its later samples replace the earlier ones");
        // The samples must go before decoding: Add would append to them, and TakeAll needs an
        // empty lead.
        channel->m_samples.clear();
    } else
        channel = ecg.AddChannel(lead, static_cast<std::uint16_t>(resolution), static_cast<std::uint32_t>(rate), 0);

    // Its count of leading missing samples goes into the start offset below: an OFFSET of 100 ms
    // at 500 Hz is 50 samples, and two missing ones at the front make it 52.
    CSampleSink sink(*channel);
    const InputPlugins::WaveformPieces* pieces = nullptr;
    // The filter is asked only when the CHANNEL has a DATA attribute. Without one the parser route
    // below gets empty text, and the lead is left with no samples.
    const auto where = m_samples && attributes.getValue(u"DATA") ? m_samples->Data(pieces)
                                                                 : CXorlanSampleFilter::EWhere::Parser;
    // Gives up the whole pass, not just this channel: ReadFile catches this, undoes what was added
    // and reads the file again without the filter.
    if (where == CXorlanSampleFilter::EWhere::Lost)
        throw CSamplesLost{label, m_samples->Stop()};
    if (where == CXorlanSampleFilter::EWhere::File) {
        if (base64)
            DecodeBase64Pieces(m_samples->File(), *pieces, label, sink);
        else
            DecodeTextPieces(m_samples->File(), *pieces, label, sink);
    } else {
        const std::string data = Attr(attributes, u"DATA");
        if (base64)
            DecodeBase64(data, label, sink);
        else
            DecodeText(data, label, sink);
    }
    // In samples of the lead's own rate, which a replacing channel does not change.
    channel->m_startOffset =
        static_cast<std::int32_t>(std::int64_t(offset) * channel->m_sampleRate / 1000) + sink.LeadingMissing();
}

void CXorlanReaderSaxHandler::characters(const XMLCh* chars, XMLSize_t length)
{
    // A header pass reads no traces, and text outside a pending XPOS or YPOS is of no use.
    if (m_headerOnly || (!m_xTracePending && !m_yTracePending))
        return;
    std::string text;
    AppendTranscodedXMLText(text, chars, length);
    // Only the first piece of text after XPOS or YPOS is the trace.
    if (m_xTracePending) {
        // If both flags are set, the x trace takes this piece and the y trace the next. Positions
        // are appended, so text for the same lead from a further XPOS extends its trace.
        AppendTrace(text, m_document.m_xTraces[m_lead]);
        m_xTracePending = false;
    } else {
        AppendTrace(text, m_document.m_yTraces[m_lead]);
        m_yTracePending = false;
    }
}

} // namespace ZEVO::Xorlan
