#pragma once

#include "core/CXmlDomNode.h"

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Small XML helpers every XML-reading input plugin shares.
namespace ZEVO::InputPlugins {

// out := the text of the first node the XPath selects from node (empty when none). True only
// when a node was found and its text is not empty. Raises Core::CXmlDomError for a null node and
// for an XPath the DOM refuses.
bool GetNodeText(const Core::CXmlDomNode& node, const char* xpath, std::string& out);

// GetNodeText with each XPath of the list in turn; true at the first that finds a node with
// non-empty text. False, out empty, when none does. Raises as GetNodeText.
bool GetNodeTextAny(const Core::CXmlDomNode& node, std::initializer_list<const char*> xpaths, std::string& out);

// As GetNodeText, but true for a found node whatever its text, the empty text included.
bool GetNodeTextAllowEmpty(const Core::CXmlDomNode& node, const char* xpath, std::string& out);

// A Xerces text as UTF-8; with trim, without leading and trailing white space. Null gives "".
std::string XMLChToString(const XMLCh* text, bool trim);

// Decodes Base64 text and replaces samples by its bytes read as little-endian signed 16-bit
// values (an odd last byte is ignored). False, samples untouched, when the text does not decode.
bool Base64ToSamples(const char* text, std::size_t length, std::vector<std::int16_t>& samples);

} // namespace ZEVO::InputPlugins
