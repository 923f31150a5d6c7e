/*
 * Supplies the report tests with recordings to print and with ways to read the printed PDF back.
 * CSyntheticEcg computes its samples once in the constructor and offers them as raw pointers with
 * counts or, through MakeEcg, as a model recording. The PDF helpers run the command line programs
 * pdftotext, pdfinfo and pdftoppm and wait for them to end, so those must be installed.
 * OpenHl7Example reads a real recording through the reader plugin.
 */
#include "graphics/tests/ReportTestSupport.h"

#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CLeadID.h"
#include "ecgmodel/CMedianECG.h"

#include <QDir>
#include <QProcess>

#include <cmath>

namespace {

// One beat of lead `lead` at time t seconds into its cycle, in millivolts.
double Beat(int lead, double t)
{
    // Both tables are indexed by the lead's distance from lead I, the order MakeEcg relies on. A
    // negative gain turns the wave upside down.
    static const double qrsGain[12] = {1.0, 1.4, 0.5, -0.9, 0.3, 0.9, -0.6, -0.2, 0.6, 1.3, 1.6, 1.2};
    static const double tGain[12] = {0.25, 0.35, 0.12, -0.25, 0.1, 0.22, -0.05, 0.2, 0.35, 0.45, 0.4, 0.3};
    // A bell curve with height 1 at its centre.
    auto g = [](double x, double centre, double width) { return std::exp(-std::pow((x - centre) / width, 2)); };
    const double p = 0.12 * g(t, 0.10, 0.025);
    const double qrs = qrsGain[lead] * (g(t, 0.20, 0.010) - 0.15 * g(t, 0.185, 0.008) - 0.25 * g(t, 0.215, 0.008));
    const double wave = tGain[lead] * g(t, 0.45, 0.05);
    return p + qrs + wave;
}

} // namespace

CSyntheticEcg::CSyntheticEcg(double seconds)
{
    const int count = static_cast<int>(seconds * Rate);
    for (int lead = 0; lead < 12; ++lead) {
        std::vector<short> samples(count);
        // The time wraps every 0.8 s, or 400 samples, so R peaks fall on samples 100, 500, 900 and
        // so on.
        for (int i = 0; i < count; ++i)
            samples[i] = static_cast<short>(std::lround(Beat(lead, std::fmod(double(i) / Rate, 0.8)) * Resolution));
        leads.push_back(std::move(samples));
        std::vector<short> beat(600);
        // One 0.8 s cycle is stretched over 600 samples, 1.2 s at this rate, so its R peak lies at
        // sample 150.
        for (int i = 0; i < 600; ++i)
            beat[i] = static_cast<short>(std::lround(Beat(lead, double(i) / Rate * 0.8 / 1.2) * Resolution));
        beats.push_back(std::move(beat));
    }
    // The pointers lead into this object's own vectors, so a copy of the object would still point
    // into the original. Entries 12 to 14 stay null with count 0.
    for (int lead = 0; lead < 12; ++lead) {
        leadPointers[lead] = leads[lead].data();
        leadCounts[lead] = count;
        beatPointers[lead] = beats[lead].data();
        beatCounts[lead] = 600;
    }
}

std::string PdfText(const std::string& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf),
                                                QStringLiteral("-")});
    // No time limit. If the program cannot start, the result is an empty string.
    process.waitForFinished(-1);
    return process.readAllStandardOutput().toStdString();
}

std::map<std::string, std::string> PdfInfo(const std::string& pdf, bool metadata)
{
    std::map<std::string, std::string> fields;
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QString::fromStdString(pdf)});
    process.waitForFinished(-1);
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const int colon = line.indexOf(QLatin1Char(':'));
        // Splits at the first colon only, so a time within a value keeps its own colons.
        if (colon > 0)
            fields[line.left(colon).toStdString()] = line.mid(colon + 1).trimmed().toStdString();
    }
    if (metadata) {
        process.start(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), QString::fromStdString(pdf)});
        process.waitForFinished(-1);
        fields["Metadata"] = process.readAllStandardOutput().toStdString();
    }
    return fields;
}

QStringList PdfPages(const std::string& pdf, const std::string& prefix, int dpi)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(prefix)).absolutePath());
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                                   QString::fromStdString(pdf), QString::fromStdString(prefix)});
    const QFileInfo base(QString::fromStdString(prefix));
    QStringList pages;
    // Collects the pages by file name, so give each PDF its own prefix.
    for (const QFileInfo& file :
         QDir(base.absolutePath()).entryInfoList({base.fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name))
        pages << file.absoluteFilePath();
    return pages;
}

std::unique_ptr<ZEVO::CECG> CSyntheticEcg::MakeEcg(const std::string& path) const
{
    auto ecg = std::make_unique<ZEVO::CECG>(path, nullptr, 1, nullptr);
    ZEVO::CMedianECG* median = ecg->AddMedian();
    for (int lead = 0; lead < 12; ++lead) {
        const ZEVO::CLeadID id(static_cast<ZEVO::LeadSpecification::LEAD_SPECIFICATION>(ZEVO::LeadSpecification::I + lead),
                               "");
        ecg->AddChannel(id, Resolution, Rate, 0)->m_samples = leads[lead];
        median->AddChannel(id, Resolution, Rate, 0)->m_samples = beats[lead];
    }
    return ecg;
}

std::unique_ptr<ZEVO::CECGDocument> OpenHl7Example()
{
    auto* kernel = ZEVO::PluginSystem::CKernel::Instance();
    // Comes before OpenFile, which needs the plugin's reader.
    kernel->LoadPlugins(std::string(RUN_PLUGIN_DIR) + "/Harnel.so", ".so", false);
    std::unique_ptr<ZEVO::CECGDocument> document =
        kernel->GetInputFileManager()->OpenFile(std::string(SHARED_TEST_DATA_DIR) + "/hl7-example-aecg.xml", nullptr);
    if (document && document->size() < document->m_expectedECGs)
        document->LoadECGs();
    return document;
}
