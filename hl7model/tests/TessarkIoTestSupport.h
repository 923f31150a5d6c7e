#pragma once

// Helpers shared by the reader and writer tests.

#include "core/TempFiles.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/SeriesElements.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace TessarkIoTest {

inline std::string Data(const char* name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

inline std::string SharedData(const char* name)
{
    return std::string(SHARED_TEST_DATA_DIR) + "/" + name;
}

// The value at a path, or "<missing>" when the path cannot be followed.
inline std::string Get(CAnnotatedECG& document, const char* path)
{
    std::string value;
    return document.GetTag(path, &value) ? value : "<missing>";
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file name not yet taken, in a private folder that goes with the object.
class ScratchPath
{
public:
    explicit ScratchPath(const char* name) : m_folder("tessark_io"), m_path(m_folder.File(name)) {}
    const char* c_str() const { return m_path.c_str(); }
    const std::string& str() const { return m_path; }

private:
    ZEVO::Core::CTempFolder m_folder;
    std::string m_path;
};

// A file whose one annotation set holds count wave annotations of a beat, each with its relative
// time boundary, as a day-long recording carries hundreds of thousands; with indent, each element
// stands on its own line as writers lay them out.
inline std::unique_ptr<ScratchPath> WaveAnnotationFile(int count, const char* name, bool indent = false)
{
    const char* const line = indent ? "\n      " : "";
    std::string xml = "<AnnotatedECG xmlns=\"urn:hl7-org:v3\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                      "<component><series><subjectOf><annotationSet>";
    for (int i = 0; i < count; ++i)
        xml += std::string(line) + "<component><annotation><code code=\"MDC_ECG_WAVC\" codeSystem=\"2.16.840.1.113883.6.24\"/>" +
               line + "<value xsi:type=\"CE\" code=\"MDC_ECG_WAVC_QRSWAVE\" codeSystem=\"2.16.840.1.113883.6.24\"/>" + line +
               "<support><supportingROI classCode=\"ROIBND\"><code code=\"ROIPS\" codeSystem=\"2.16.840.1.113883.5.4\"/>" +
               line + "<component><boundary><code code=\"TIME_RELATIVE\" codeSystem=\"2.16.840.1.113883.5.4\"/>" + line +
               "<value xsi:type=\"IVL_PQ\"><low value=\"" + std::to_string(1000 * i) + "\" unit=\"ms\"/>"
               "<high value=\"" + std::to_string(1000 * i + 95) + "\" unit=\"ms\"/></value></boundary></component>" + line +
               "</supportingROI></support></annotation></component>";
    xml += "</annotationSet></subjectOf></series></component></AnnotatedECG>\n";
    auto file = std::make_unique<ScratchPath>(name);
    std::ofstream(file->str(), std::ios::binary) << xml;
    return file;
}

inline void CollectAnnotationSets(CSeries& series, std::vector<CFdaAnnotationSet*>& sets)
{
    for (unsigned k = 0; k < series.subjectOf.GetCount(); ++k)
        sets.push_back(&series.subjectOf[k].annotationSet);
    for (unsigned d = 0; d < series.derivation.GetCount(); ++d)
        CollectAnnotationSets(series.derivation[d].derivedSeries, sets);
}

// Every annotation set of the document, derived series' ones included, in document order.
inline std::vector<CFdaAnnotationSet*> AnnotationSetsOf(CAnnotatedECG& document)
{
    std::vector<CFdaAnnotationSet*> sets;
    for (unsigned i = 0; i < document.component.GetCount(); ++i)
        CollectAnnotationSets(document.component[i].series, sets);
    return sets;
}

inline std::unique_ptr<ScratchPath> WriteScratchFile(const std::string& name, const std::string& xml)
{
    auto file = std::make_unique<ScratchPath>(name.c_str());
    std::ofstream(file->str(), std::ios::binary) << xml;
    return file;
}

// A document with one annotation set holding the given components.
inline std::string DocumentWithAnnotationSet(const std::string& setContent, const std::string& namespaces = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<AnnotatedECG xmlns=\"urn:hl7-org:v3\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"" +
           namespaces + ">\n<id root=\"1.2.3\"/>\n<component><series><code code=\"RHYTHM\"/>\n"
           "<subjectOf><annotationSet><code code=\"X\"/>" + setContent +
           "</annotationSet></subjectOf></series></component></AnnotatedECG>\n";
}

// One wave annotation of a beat with its time boundary, as the synthesizer writes it.
inline const char* const WaveAnnotationXml =
    "<component><annotation><code code=\"MDC_ECG_WAVC\" codeSystem=\"2.16.840.1.113883.6.24\"/>"
    "<value xsi:type=\"CE\" code=\"MDC_ECG_WAVC_PWAVE\" codeSystem=\"2.16.840.1.113883.6.24\"/>"
    "<support><supportingROI classCode=\"ROIBND\"><code code=\"ROIPS\" codeSystem=\"2.16.840.1.113883.5.4\"/>"
    "<component><boundary><code code=\"TIME_RELATIVE\" codeSystem=\"2.16.840.1.113883.5.4\"/>"
    "<value xsi:type=\"IVL_PQ\"><low value=\"100\" unit=\"ms\"/><high value=\"220\" unit=\"ms\"/></value>"
    "</boundary></component></supportingROI></support></annotation></component>";

} // namespace TessarkIoTest
