/*
 * Maps each trial item to an ordered list of XPaths and lets Any pick the text. User-defined
 * fields are found by their label, so one item may appear under several spellings. The order of a
 * list is its priority: moving an entry changes which value wins in files that fill more than one.
 * Where the place depends on the document version, the caller passes the version in.
 */
#include "Lib-PluginSystem/InputPlugins/Vandry/VandryXPaths.h"

#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"

#include <sstream>

namespace ZEVO::Vandry::XPaths {

namespace {

std::string Any(const Core::CXmlDomNode& document, std::initializer_list<const char*> xpaths)
{
    std::string text;
    InputPlugins::GetNodeTextAny(document, xpaths, text);
    return text;
}

// Joins adjacent string literals at compile time, so the argument must be a literal and must not
// contain an apostrophe, which would end the XPath string. "OID" gives
// userdefine[label='OID']/value. XPath compares the label exactly, including case and blanks.
#define USERDEFINE(label) "//restingecgdata/userdefines/userdefine[label='" label "']/value"

} // namespace

std::string OidText(const Core::CXmlDomNode& d)
{
    return Any(d, {USERDEFINE("OID")});
}

std::string SubjectId(const Core::CXmlDomNode& d)
{
    // The patient ID counts only when no user-defined subject field has a text.
    return Any(d, {USERDEFINE("SubjectID"), USERDEFINE("USUBJID"), USERDEFINE("Subject"),
                   "//restingecgdata/patient/generalpatientdata/patientid"});
}

std::string SiteId(const Core::CXmlDomNode& d)
{
    return Any(d, {USERDEFINE("SiteID"), USERDEFINE("SITE")});
}

std::string Visit(const Core::CXmlDomNode& d, const std::string& version)
{
    // The user-defined labels are the same in both versions; only the element holding the
    // encounter ID has moved. A new label has to be added to both lists.
    if (version == "1.03")
        return Any(d, {USERDEFINE("VisitID"), USERDEFINE("VisitNUM"), USERDEFINE("VISIT"),
                       "//restingecgdata/orderinfo/encounterid"});
    if (version == "1.04")
        return Any(d, {USERDEFINE("VisitID"), USERDEFINE("VisitNUM"), USERDEFINE("VISIT"),
                       "//restingecgdata/dataacquisition/acquirer/encounterid"});
    return {};
}

std::string SiteName(const Core::CXmlDomNode& d, const std::string& version)
{
    // Fixed elements only, from the institution down to the department. The versions differ in the
    // second choice: institutionlocationname or facilityname.
    if (version == "1.03")
        return Any(d, {"//restingecgdata/dataacquisition/acquirer/institutionname",
                       "//restingecgdata/dataacquisition/acquirer/institutionlocationname",
                       "//restingecgdata/dataacquisition/acquirer/departmentname"});
    if (version == "1.04")
        return Any(d, {"//restingecgdata/dataacquisition/acquirer/institutionname",
                       "//restingecgdata/dataacquisition/acquirer/facilityname",
                       "//restingecgdata/dataacquisition/acquirer/departmentname"});
    return {};
}

std::string Investigator(const Core::CXmlDomNode& d)
{
    return Any(d, {USERDEFINE("InvestigatorID"), USERDEFINE("Investigator"), USERDEFINE("INVID"),
                   "//restingecgdata/dataacquisition/acquirer/orderingclinicianUPIN"});
}

std::string Study(const Core::CXmlDomNode& d)
{
    // Has no fixed element to fall back on, so a file without these user-defined fields gives an
    // empty study.
    return Any(d, {USERDEFINE("StudyID"), USERDEFINE("STUDY")});
}

std::string Protocol(const Core::CXmlDomNode& d)
{
    return Any(d, {USERDEFINE("ProtocolID"), USERDEFINE("Protocol"), USERDEFINE("PROTID")});
}

std::string TimePointEventReason(const Core::CXmlDomNode& d)
{
    return Any(d, {USERDEFINE("TPEReasonCode"), USERDEFINE("TPEReason")});
}

std::string Performer(const Core::CXmlDomNode& d)
{
    return Any(d, {USERDEFINE("PerformerID"), USERDEFINE("Performer"),
                   "//restingecgdata/dataacquisition/acquirer/operatorid"});
}

std::string TimePoint(const Core::CXmlDomNode& d)
{
    // These labels name the time point itself; the elapsed time belonging to it is looked up
    // separately by RelativeTime.
    return Any(d, {USERDEFINE("TimePt"), USERDEFINE("ElapsedTimeCode"), USERDEFINE("RelTimePtCode"),
                   USERDEFINE("TimePtCd"), USERDEFINE("TimePointCode")});
}

std::string RelativeTime(const Core::CXmlDomNode& d)
{
    return Any(d, {USERDEFINE("RelTime"), USERDEFINE("ElapsedTime"), USERDEFINE("ElapseTm"),
                   USERDEFINE("PauseQuantity")});
}

std::string ReferenceEvent(const Core::CXmlDomNode& d)
{
    // The dose fields come last and serve as the reference event only when no event field has a
    // text.
    return Any(d, {USERDEFINE("ReferenceEvent"), USERDEFINE("RefEventCode"), USERDEFINE("RefEvent"),
                   USERDEFINE("Dose"), USERDEFINE("DoseNumber")});
}

std::string EcgDescription(const Core::CXmlDomNode& d)
{
    return Any(d, {USERDEFINE("ECG Description"), USERDEFINE("ECG Label"), USERDEFINE("ECG Text"),
                   USERDEFINE("DESC"), USERDEFINE("TEXT")});
}

std::string Reason(const Core::CXmlDomNode& d)
{
    // The user-defined reason takes precedence over the reason given in the order.
    return Any(d, {USERDEFINE("ReasonCode"), USERDEFINE("Reason"), "//restingecgdata/orderinfo/reasonfororder"});
}

Oid SplitOid(const std::string& text)
{
    std::istringstream tokens(text);
    Oid oid;
    // Extraction skips leading white space and stops at the next: "1.2.3 My Study" gives id
    // "1.2.3" and name "My", and the rest is dropped. With a single token the name stays empty.
    tokens >> oid.id >> oid.name;
    return oid;
}

} // namespace ZEVO::Vandry::XPaths
