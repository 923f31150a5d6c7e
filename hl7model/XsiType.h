#pragma once

#include <xercesc/sax2/Attributes.hpp>

#include <string>

// The type an element states with xsi:type, as the tree keeps it: found by namespace and local
// name, else by its written name, and kept without a prefix ("hl7:SLIST_PQ" is "SLIST_PQ").
// Replaces type; false, type empty, where the element states none.
bool ReadXsiType(const xercesc::Attributes& attrs, std::string& type);
