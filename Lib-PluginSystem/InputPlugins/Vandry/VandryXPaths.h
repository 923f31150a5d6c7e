#pragma once

#include "core/CXmlDomNode.h"

#include <string>

// The places a Sierra file may keep each trial item in: user-defined fields first, then fixed
// elements. Each function tries its XPaths in order and gives the first non-empty text (empty
// when none has one); the versioned lists give nothing for a version other than "1.03" or "1.04".
namespace ZEVO::Vandry::XPaths {

std::string OidText(const Core::CXmlDomNode& document);
std::string SubjectId(const Core::CXmlDomNode& document);
std::string SiteId(const Core::CXmlDomNode& document);
std::string Visit(const Core::CXmlDomNode& document, const std::string& version);
std::string SiteName(const Core::CXmlDomNode& document, const std::string& version);
std::string Investigator(const Core::CXmlDomNode& document);
std::string Study(const Core::CXmlDomNode& document);
std::string Protocol(const Core::CXmlDomNode& document);
std::string TimePointEventReason(const Core::CXmlDomNode& document);
std::string Performer(const Core::CXmlDomNode& document);
std::string TimePoint(const Core::CXmlDomNode& document);
std::string RelativeTime(const Core::CXmlDomNode& document);
std::string ReferenceEvent(const Core::CXmlDomNode& document);
std::string EcgDescription(const Core::CXmlDomNode& document);
std::string Reason(const Core::CXmlDomNode& document);

// The object identifier and its name: the first and second blank-separated token of the OID
// text; either may be empty.
struct Oid {
    std::string id;
    std::string name;
};
Oid SplitOid(const std::string& text);

} // namespace ZEVO::Vandry::XPaths
