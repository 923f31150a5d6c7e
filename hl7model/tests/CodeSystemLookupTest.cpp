/*
 * Checks the lookups between codes and display names, first in one CCodeSystem and then across the
 * systems of a CCodeSystemCollection. The tests fill the public lists directly and ask by code,
 * display name and OID, where letter case matters in some lookups and not in others. When systems
 * share an OID, the order in which they were added decides which one answers a mapping.
 */
#include "hl7model/CCodeSystemCollection.h"

#include "hl7model/CCode.h"

#include <gtest/gtest.h>

using namespace ZEVO::VocabularyManagement;

namespace {

// Only the OID and the codes differ between the systems; the other fields are fixed and non-empty,
// which lets the test of clear see them emptied.
CCodeSystem MakeSystem(const char* oid, std::initializer_list<CCodedConcept> codes)
{
    CCodeSystem system(oid, "Name", "description", "1.0", false);
    system.Codes = codes;
    return system;
}

const char* const MDC = "2.16.840.1.113883.6.24";

} // namespace

TEST(CCodeSystem, CodesCompareExactlyDisplayNamesIgnoreCase)
{
    const CCodeSystem system = MakeSystem(MDC, {{"MDC_ECG_LEAD_I", "Lead I", ""}, {"MDC_ECG_LEAD_II", "Lead II", ""}});
    EXPECT_TRUE(system.ExistCode("MDC_ECG_LEAD_II"));
    EXPECT_FALSE(system.ExistCode("mdc_ecg_lead_ii"));
    // The start of a stored code is not a match; the whole code must agree.
    EXPECT_FALSE(system.ExistCode("MDC_ECG_LEAD"));
    EXPECT_EQ(system.MapCodeToDisplayName("MDC_ECG_LEAD_II"), "Lead II");
    EXPECT_EQ(system.MapCodeToDisplayName("Mdc_Ecg_Lead_II"), "");
    EXPECT_TRUE(system.ExistDisplayName("lead ii"));
    EXPECT_EQ(system.MapDisplayNameToCode("LEAD II"), "MDC_ECG_LEAD_II");
    EXPECT_EQ(system.MapDisplayNameToCode("Lead III"), "");
    EXPECT_FALSE(system.ExistCode(nullptr));
}

TEST(CCodeSystem, FirstOfDuplicateCodesWinsAndClearEmptiesAll)
{
    CCodeSystem system = MakeSystem(MDC, {{"A", "first", ""}, {"A", "second", ""}});
    EXPECT_EQ(system.MapCodeToDisplayName("A"), "first");
    system.clear();
    EXPECT_TRUE(system.Codes.empty());
    EXPECT_TRUE(system.OID.empty() && system.Name.empty() && system.description.empty() && system.Version.empty());
}

TEST(CCodeSystemCollection, OidRulesDifferBetweenLookups)
{
    CCodeSystemCollection collection;
    collection.CodeSystems.push_back(MakeSystem("1.2.A", {{"X", "Ex", ""}}));
    EXPECT_TRUE(collection.ExistCodeSystem("1.2.A"));
    EXPECT_FALSE(collection.ExistCodeSystem("1.2.a"));
    // ExistCode and MapCodeToDisplayName compare the OID exactly, while the two lookups by display
    // name ignore its letter case. So "1.2.a" finds the system "1.2.A" only by way of a display
    // name.
    EXPECT_FALSE(collection.ExistCode("X", "1.2.a"));
    EXPECT_TRUE(collection.ExistDisplayName("ex", "1.2.a"));
    EXPECT_EQ(collection.MapCodeToDisplayName("X", "1.2.a"), "");
    EXPECT_EQ(collection.MapDisplayNameToCode("EX", "1.2.a"), "X");
    EXPECT_EQ(collection.MapCodeToDisplayName("X", nullptr), "");
    EXPECT_EQ(collection.MapDisplayNameToCode("Ex", nullptr), "");
}

TEST(CCodeSystemCollection, OnlyFirstSystemOfAnOidAnswersMappings)
{
    CCodeSystemCollection collection;
    collection.CodeSystems.push_back(MakeSystem(MDC, {{"A", "Alpha", ""}}));
    collection.CodeSystems.push_back(MakeSystem(MDC, {{"B", "Beta", ""}}));
    // The Exist lookups go on to the second system with this OID; the mappings stop at the first,
    // which has no "B", and give an empty string.
    EXPECT_TRUE(collection.ExistCode("B", MDC));
    EXPECT_TRUE(collection.ExistDisplayName("beta", MDC));
    EXPECT_EQ(collection.MapCodeToDisplayName("B", MDC), "");
    EXPECT_EQ(collection.MapDisplayNameToCode("Beta", MDC), "");
    EXPECT_EQ(collection.MapCodeToDisplayName("A", MDC), "Alpha");
}

TEST(CCodeSystemCollection, AppendingAndVersion)
{
    CCodeSystemCollection a, b;
    a.CodeSystems.push_back(MakeSystem("1", {}));
    b.CodeSystems.push_back(MakeSystem("2", {}));
    b.CodeSystems.push_back(MakeSystem("3", {}));
    b.version(2.0f);

    // Adding a collection to itself changes nothing: one system stays one.
    a += a;
    ASSERT_EQ(a.CodeSystems.size(), 1u);
    // The sum is no new object: the right side's systems are appended to a, and a itself is
    // returned. Its Version stays 0 although b has 2.
    CCodeSystemCollection& sum = a + b;
    EXPECT_EQ(&sum, &a);
    ASSERT_EQ(a.CodeSystems.size(), 3u);
    EXPECT_EQ(a.CodeSystems[1].OID, "2");
    EXPECT_EQ(a.CodeSystems[2].OID, "3");
    EXPECT_EQ(a.Version, 0.0f);

    CCodeSystemCollection fresh;
    fresh.version(1.5f);
    fresh.version(1.5f);
    // version adds to the stored number instead of setting it: 0 + 1.5 + 1.5 = 3.
    EXPECT_EQ(fresh.Version, 3.0f);
}

TEST(CCodeSystemCollection, MapsTheCodeOfACodeElement)
{
    CCodeSystemCollection collection;
    collection.CodeSystems.push_back(MakeSystem(MDC, {{"MDC_ECG_LEAD_V1", "V1", ""}}));
    CCode code;
    code.code = "MDC_ECG_LEAD_V1";
    code.codeSystem = MDC;
    // This overload takes both the code and the OID from the element, so changing codeSystem alone
    // is enough to lose the match.
    EXPECT_EQ(collection.MapCodeToDisplayName(code), "V1");
    code.codeSystem = "2.16.840.1.113883.6.1";
    EXPECT_EQ(collection.MapCodeToDisplayName(code), "");
}
