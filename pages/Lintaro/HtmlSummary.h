#pragma once

#include "pages/Lintaro/StudyIndex.h"

#include <string>
#include <utility>
#include <vector>

namespace ZEVO {
class CECG;
class CECGAnnotation;
class CECGAnnotationSet;
class CECGDocument;
} // namespace ZEVO

// The HTML summaries of the detail page: a template of the template folder with its
// placeholders ("%SBJ_ID%") replaced by values from a document's header, the study index and
// the ECG model. Every text that comes from a document is HTML-escaped before it goes in;
// only the fixed markup of the summaries ("<br/>", "<BR/>", "<B>") is written as markup.
namespace ZEVO::Lintaro::HtmlSummary {

// Placeholder with both percent signs, and the HTML that replaces it.
using Values = std::vector<std::pair<std::string, std::string>>;

// & < > " ' as character references.
std::string Escape(const std::string& text);

// Replaces every placeholder of values in one pass from left to right: an inserted value is
// never searched again, so a header value that holds "%SBJ_ID%" stays as written. Names match
// exactly and with case; unknown "%...%" text stays.
std::string Fill(const std::string& templateText, const Values& values);

// The template folder: the program's folder followed by "/HtmlDetails/". Throws when the
// program's folder cannot be found.
std::string TemplateFolder();

// The template's bytes with its url('...') and SRC="..." references made absolute with folder
// (which ends in "/"); empty when the file cannot be read.
std::string LoadTemplate(const std::string& folder, const std::string& fileName);

// Each element followed by "<br/>", escaped.
template <class Container>
std::string List(const Container& elements)
{
    std::string text;
    for (const auto& element : elements)
        text += Escape(element) + "<br/>";
    return text;
}

// The values of each summary; the file each fills is named beside it.
Values RootValues(const StudyIndex& index);                                    // trials.htm
Values TrialValues(const StudyIndex& index, const std::string& trialKey);      // trial.htm
Values SiteValues(const StudyIndex& index, ZEVO::CECGDocument& document);      // site.htm
Values SubjectValues(const StudyIndex& index, ZEVO::CECGDocument& document);   // subject.htm
Values VisitValues(const StudyIndex& index, ZEVO::CECGDocument& document);     // visit.htm
// primary: a recording; otherwise a derived series.
Values TimeSessionValues(bool primary, ZEVO::CECG& ecg);                       // timesession.htm
// Empty when the set has no HL7 element: the page then shows nothing new.
Values AnnotationSetValues(ZEVO::CECGAnnotationSet& set);                      // annotationSet.htm
Values AnnotationValues(const ZEVO::CECGAnnotation& annotation);               // annotation.htm

} // namespace ZEVO::Lintaro::HtmlSummary
