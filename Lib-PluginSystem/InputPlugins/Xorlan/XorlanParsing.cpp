/*
 * Runs a handler over one XML file and turns decimal text into numbers. A parse takes the thread's
 * spare reader or makes one, attaches the handler, then follows one of three routes: markup the
 * sample filter kept, a kept head followed by the rest of the file, or the file from its start. A
 * parse that succeeds hands the reader back for reuse; a failure becomes a text, except
 * CSamplesLost.
 */
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanParsing.h"

#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanSamples.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "hl7model/CStrictSaxHandler.h"

#include <xercesc/util/OutOfMemoryException.hpp>

#include <charconv>
#include <filesystem>
#include <memory>
#include <system_error>

namespace ZEVO::Xorlan {

namespace {

// Skips leading white space and a plus sign, which from_chars does not take.
std::string_view NumberStart(std::string_view text, bool allowPlus)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    text.remove_prefix(at);
    // "+-5" keeps its plus, so from_chars finds no number and the callers return 0; with the plus
    // removed it would read as -5.
    if (allowPlus && !text.empty() && text[0] == '+' && (text.size() < 2 || text[1] != '-'))
        text.remove_prefix(1);
    return text;
}

} // namespace

std::optional<std::string> ParseXorlanFile(const std::string& path, CStrictSaxHandler& handler,
                                           const char* outOfMemoryText, CXorlanSampleFilter* samples,
                                           const std::function<bool()>& finished)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return "Error during parsing: '" + path + "'\n Exception message is:\nnot a regular file\n";
    // An open parses its file up to three times (recognition, header, samples), each time with a
    // parser made for it: one made on this thread is kept for the next parse. A parse that failed
    // leaves its parser to be thrown away.
    thread_local std::unique_ptr<CSecureSAX2Reader> spareParser;
    // The move empties the slot, so a parse started on this thread during this one makes its own
    // reader, and a failure destroys this reader along with owned.
    std::unique_ptr<CSecureSAX2Reader> owned = std::move(spareParser);
    try {
        if (!owned)
            owned = std::make_unique<CSecureSAX2Reader>();
        CSecureSAX2Reader& parser = *owned;
        parser.Reader().setContentHandler(&handler);
        parser.Reader().setErrorHandler(&handler);
        // Handler and filter are detached before the reader is stored, because the reader outlives
        // this call and they may not.
        const auto keep = [&owned, &parser] {
            parser.Reader().setContentHandler(nullptr);
            parser.Reader().setErrorHandler(nullptr);
            parser.FilterBytesWith({});
            spareParser = std::move(owned);
        };
        if (const std::string* markup = samples ? samples->KeptMarkup() : nullptr) {
            parser.ParseBytesOf(path.c_str(), *markup);
            keep();
            return std::nullopt;
        }
        // Set before the kept head is looked up, so the filter is in place on both routes below.
        if (samples)
            parser.FilterBytesWith([samples](char* bytes, std::size_t length) { return samples->Filter(bytes, length); },
                                   InputPlugins::CWaveformFilter::Room);
        if (const InputPlugins::CFilteredMarkup* head = samples ? samples->KeptHead() : nullptr) {
            parser.ParseFileAfter(path.c_str(), head->Markup(), head->Through());
            keep();
            return std::nullopt;
        }
        // Only this route asks finished; the two that start from kept markup ignore it.
        parser.ParseFile(path.c_str(), finished);
        keep();
        return std::nullopt;
    } catch (const CSamplesLost&) {
        // Caught ahead of the catch-all, which would turn it into a text.
        throw;
    } catch (const xercesc::OutOfMemoryException&) {
        return std::string(outOfMemoryText);
    } catch (const std::bad_alloc&) {
        return std::string(outOfMemoryText);
    } catch (...) {
        return DescribeParseFailure(path.c_str(), true);
    }
}

std::optional<std::int16_t> ToInt16(std::string_view text)
{
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-')
            return std::nullopt;
    }
    std::int16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used: "12a" stops at the a, "40000" is out of range and "+" leaves no
    // digits, so each gives nothing.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::int32_t LeadingInt(std::string_view text)
{
    text = NumberStart(text, true);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

double LeadingDouble(std::string_view text)
{
    text = NumberStart(text, true);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Where the number ends is not checked: "2.5mV" gives 2.5, while "1e999" is out of range and
    // gives 0.
    return error == std::errc() ? value : 0;
}

} // namespace ZEVO::Xorlan
