#pragma once

#include <map>
#include <string>

class CAnnotatedECG;

namespace ZEVO::PluginSystem {

// Brief path -> element text, and brief path + "/@" + attribute name -> attribute value.
using BriefValues = std::map<std::string, std::string>;

// The texts and attributes found at the brief paths, in path order; a key met twice keeps its first
// value. Empty texts are left out; empty attribute values only when keepEmptyAttributeValues is false.
BriefValues CollectBriefValues(CAnnotatedECG& annotatedECG, bool keepEmptyAttributeValues);

// The brief values and what a header rebuilt from them needs besides: the type of each element that
// states one (brief path + "/@xsi:type"), as a value of the ANY kind (an age, a room number) holds
// its text and attributes only under its type.
BriefValues CollectBriefHeader(CAnnotatedECG& annotatedECG, bool keepEmptyAttributeValues);

// Writes every pair back with CTag::SetTag: the types first, then the others in key order; a value
// the tree refuses is skipped.
void WriteBriefValues(CAnnotatedECG& annotatedECG, const BriefValues& values);

// True for a brief path and for a brief path followed by "/@" and an attribute name.
bool IsBriefKey(const std::string& key);

} // namespace ZEVO::PluginSystem
