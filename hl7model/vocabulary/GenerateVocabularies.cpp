// Writes the three vocabulary stores from their sources:
//   tessark_vocgen <public code systems .xml> <private code systems .xml> <value sets .txt> <folder>
// The code-system sources have the form of the customer vocabulary file. The value-set source
// is a list of tab-separated lines ('#' starts a comment line):
//   valueset  <Name> <description> <Version> <complete: true|false>
//   codesystem <OID> <Name>              the code system of the value set's own codes
//   code      <code> [<displayName>]     a code; without a display name it is taken from
//                                        the public code systems
//   include   <Name>                     a copy of a value set defined earlier

#include "hl7model/CCodeSystemCollection.h"
#include "hl7model/CValueSetCollection.h"
#include "hl7model/VocabularyFileNames.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ZEVO::VocabularyManagement;

namespace {

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

CValueSetCollection ReadValueSets(const std::string& path, const CCodeSystemCollection& publicSystems)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    CValueSetCollection sets;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = SplitTabs(line);
        const auto fail = [&](const char* what) {
            return std::runtime_error(path + ":" + std::to_string(lineNumber) + ": " + what);
        };
        if (f[0] == "valueset") {
            if (f.size() != 5)
                throw fail("valueset needs Name, description, Version, complete");
            sets.ValueSets.emplace_back(f[1].c_str(), f[2].c_str(), f[3].c_str(), f[4] == "true");
            continue;
        }
        if (sets.ValueSets.empty())
            throw fail("line before the first valueset");
        CValueSet& set = sets.ValueSets.back();
        if (f[0] == "codesystem" && f.size() == 3) {
            set.partialCodeSystem.OID = f[1];
            set.partialCodeSystem.Name = f[2];
        } else if (f[0] == "code" && (f.size() == 2 || f.size() == 3)) {
            CCodedConcept entry;
            entry.code = f[1];
            entry.displayName = f.size() == 3
                ? f[2]
                : publicSystems.MapCodeToDisplayName(f[1].c_str(), set.partialCodeSystem.OID.c_str());
            if (entry.displayName.empty())
                throw fail("no display name for the code");
            set.partialCodeSystem.Codes.push_back(entry);
        } else if (f[0] == "include" && f.size() == 2) {
            bool found = false;
            for (std::size_t i = 0; i + 1 < sets.ValueSets.size() && !found; ++i)
                if (sets.ValueSets[i].Name == f[1]) {
                    const CValueSet copy = sets.ValueSets[i];
                    sets.ValueSets.back().include.push_back(copy);
                    found = true;
                }
            if (!found)
                throw fail("include names no earlier value set");
        } else {
            throw fail("unknown line");
        }
    }
    return sets;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: tessark_vocgen <public.xml> <private.xml> <valuesets.txt> <folder>\n";
        return 2;
    }
    try {
        const std::string folder = argv[4];
        CCodeSystemCollection publicSystems;
        publicSystems.LoadXML(argv[1]);
        publicSystems.version(1.0f);
        CCodeSystemCollection privateSystems;
        privateSystems.LoadXML(argv[2]);
        privateSystems.version(1.0f);
        CValueSetCollection valueSets = ReadValueSets(argv[3], publicSystems);
        valueSets.version(1.0f);

        publicSystems.Save((folder + "/" + GetPublicVocabularyFileName()).c_str());
        privateSystems.Save((folder + "/" + GetPrivateVocabularyFileName()).c_str());
        valueSets.Save((folder + "/" + GetVocabularyDomainFileName()).c_str());
    } catch (const std::exception& e) {
        std::cerr << "tessark_vocgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
