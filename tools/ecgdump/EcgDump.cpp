#include "tools/ecgdump/EcgDump.h"

#include "Lib-PluginSystem/BriefInformation.h"
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "core/CLogHandler.h"
#include "core/CLogRecord.h"
#include "core/CLogger.h"
#include "core/LogLevel.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/CAnnotatedECG.h"

#include <boost/signals2/connection.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace ZEVO::Tools {

namespace {

// One line per item: line ends inside a value are written as "\n".
std::string OneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// A name that may hold blanks is quoted so that the fields of a line stay apart.
std::string Name(const std::string& text)
{
    if (text.empty())
        return "\"\"";
    return text.find(' ') == std::string::npos ? OneLine(text) : "\"" + OneLine(text) + "\"";
}

std::string Number(double value)
{
    if (std::isnan(value))
        return "NA";
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

void DumpChannels(const CECG& ecg, const std::string& kind, const std::string& prefix, const std::string& suffix,
                  std::ostream& out)
{
    unsigned k = 0;
    for (const auto& channel : ecg) {
        ++k;
        if (!channel) {
            out << kind << ' ' << prefix << k << " EMPTY" << suffix << '\n';
            continue;
        }
        std::size_t missing = 0;
        long long sum = 0;
        for (short sample : channel->m_samples) {
            if (sample == channel->m_missingSample)
                ++missing;
            else
                sum += sample;
        }
        out << kind << ' ' << prefix << k << ' ' << Name(channel->m_lead.m_label) << " RES " << channel->m_resolution
            << " OFFSET " << channel->m_startOffset << " SAMPLES " << channel->m_samples.size() << " MISSING "
            << missing << " FIRST";
        for (std::size_t i = 0; i < 5 && i < channel->m_samples.size(); ++i)
            out << ' ' << channel->m_samples[i];
        out << " SUM " << sum << suffix << '\n';
    }
}

// label names the ECG ("1") or one of its median beats ("1.M1").
void DumpAnnotations(const CECG& ecg, const std::string& label, std::ostream& out)
{
    unsigned s = 0;
    for (const auto& set : ecg.m_annotationSets) {
        ++s;
        if (!set)
            continue;
        out << "ANNSET " << label << '.' << s << ' ' << set->size() << '\n';
        unsigned i = 0;
        for (auto it = set->begin(); it != set->end(); ++it) {
            ++i;
            const auto& annotation = *it;
            if (!annotation)
                continue;
            const auto& id = annotation->m_id;
            const std::string type = id.m_code == AnnotationType::CUSTOM ? "Custom(" + id.m_label + ")" : id.m_label;
            std::string value = "-";
            std::string unit = "-";
            if (const std::optional<float> number = annotation->FindValue()) {
                value = Number(*number);
                if (const std::optional<std::string> text = annotation->FindUnit()) {
                    const auto first = text->find_first_not_of(' ');
                    if (first != std::string::npos)
                        unit = text->substr(first);
                }
            } else if (!annotation->m_text.empty()) {
                value = "\"" + OneLine(annotation->m_text) + "\"";
            }
            out << "ANN " << label << '.' << s << '.' << i << ' ' << set->depth(it) << ' ' << Name(type) << ' '
                << Name(AnnotationMode::Names[id.m_mode]) << " LEAD " << Name(annotation->m_lead.m_label) << " ON "
                << Number(annotation->x1) << " OFF " << Number(annotation->x2) << " VALUE " << value << " UNIT "
                << Name(unit) << " GROUP " << annotation->m_group << '\n';
        }
    }
}

// Keeps the warnings and errors logged through the kernel's logger while it is attached, or
// writes each at once to a stream, one line each: level, source and message.
class CDiagnosticsHandler final : public Logging::CLogHandler
{
public:
    // Without a stream the records are kept.
    explicit CDiagnosticsHandler(std::ostream* out) : CLogHandler(Logging::WARNING), m_out(out)
    {
        PluginSystem::CKernel::Instance()->GetLogger()->AddHandler(this);
    }
    ~CDiagnosticsHandler() override { PluginSystem::CKernel::Instance()->GetLogger()->RemoveHandler(this); }

    // The records from now on are written to out.
    void WriteTo(std::ostream* out) { m_out = out; }

    void Publish(Logging::CLogRecord& record) override
    {
        if (record.m_level < Logging::WARNING)
            return;
        if (m_out != nullptr)
            *m_out << Logging::GetLogLevelName(record.m_level) << ' ' << record.m_sourceFile << ": "
                   << OneLine(record.m_message) << '\n';
        else
            m_messages.push_back(record.m_message);
    }

    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    std::ostream* m_out;
    std::vector<std::string> m_messages;
};

// Why each reader refuses the file, one line per message: "WARNING <format name>: <message>",
// "not this format" for a reader that says nothing. Nothing when a reader takes the file.
void WriteRefusals(const std::string& path, std::ostream& out)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> refusals;
    for (const auto& [format, reader] : PluginSystem::CKernel::Instance()->GetInputFileManager()->GetReaders()) {
        const CDiagnosticsHandler records(nullptr);
        bool accepted = false;
        std::vector<std::string> messages;
        try {
            accepted = reader->CanOpenFile(path);
        } catch (const std::exception& e) {
            messages.push_back(OneLine(e.what()));
        }
        if (accepted)
            return;
        for (std::string message : records.Messages()) {
            // Parser texts end in a line end that is no part of the reason.
            message.erase(message.find_last_not_of(" \r\n") + 1);
            if (!message.empty())
                messages.push_back(OneLine(message));
        }
        refusals.emplace_back(format, std::move(messages));
    }
    for (const auto& [format, messages] : refusals) {
        if (messages.empty())
            out << "WARNING " << format << ": not this format\n";
        for (const std::string& message : messages)
            out << "WARNING " << format << ": " << message << '\n';
    }
}

} // namespace

void DumpDocument(const CECGDocument& document, std::ostream& out)
{
    out << "FORMAT " << document.m_formatName << '\n';
    auto& annotatedECG = const_cast<CAnnotatedECG&>(document.m_annotatedECG);
    for (const auto& [key, value] : PluginSystem::CollectBriefValues(annotatedECG, false))
        out << "HEADER " << key << '=' << OneLine(value) << '\n';
    unsigned n = 0;
    for (const auto& ecg : document) {
        ++n;
        if (!ecg)
            continue;
        const std::uint32_t rate = !ecg->empty() && ecg->front() ? ecg->front()->m_sampleRate : 0;
        out << "ECG " << n << " LEADS " << ecg->size() << " RATE " << rate << '\n';
        DumpChannels(*ecg, "LEAD", std::to_string(n) + ".", "", out);
        for (const auto& median : ecg->m_medians) {
            if (median)
                DumpChannels(*median, "MEDIAN", std::to_string(n) + ".", " RR " + Number(median->m_rrInterval), out);
        }
        DumpAnnotations(*ecg, std::to_string(n), out);
        unsigned m = 0;
        for (const auto& median : ecg->m_medians) {
            ++m;
            if (median)
                DumpAnnotations(*median, std::to_string(n) + ".M" + std::to_string(m), out);
        }
    }
}

bool DumpFile(const std::string& path, std::ostream& out, std::ostream* diagnostics)
{
    out << "FILE " << path << '\n';
    PluginSystem::CDocumentPool* pool = PluginSystem::CDocumentPool::Instance();
    // The readers that refuse the file before one takes it have nothing to tell; from the moment
    // one takes it, what it logs while it reads the file is the diagnostics. The file is checked
    // and read in one call, so that what the reader kept from recognising it serves the reading.
    CDiagnosticsHandler records(nullptr);
    bool taken = false;
    const boost::signals2::scoped_connection added = pool->FileAdded.connect([&](const std::string&) {
        taken = true;
        records.WriteTo(diagnostics);
    });
    try {
        CECGDocument* document = nullptr;
        try {
            document = pool->GetLoadedDocument(path, true);
        } catch (const std::exception&) {
            std::error_code ignored;
            if (!taken && diagnostics && std::filesystem::is_regular_file(path, ignored)) {
                records.WriteTo(nullptr);
                WriteRefusals(path, *diagnostics);
            }
            throw;
        }
        if (!document)
            throw std::runtime_error("No document for '" + path + "'");
        DumpDocument(*document, out);
        return true;
    } catch (const std::exception& e) {
        out << "ERROR " << OneLine(e.what()) << '\n';
        return false;
    }
}

} // namespace ZEVO::Tools
