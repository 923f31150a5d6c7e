/*
 * Checks lookups of codes, display names and code systems, first on one value set and then through
 * a collection that picks the set by name. Most tests share a small nest of sets, built in memory.
 * The checks of a code against its code system both answer with a number and write to the caller's
 * string, so the tests look at the two together.
 */
#include "hl7model/CValueSetCollection.h"

#include <gtest/gtest.h>

using namespace ZEVO::VocabularyManagement;

namespace {

CValueSet MakeSet(const char* name, const char* oid, const char* systemName, std::initializer_list<CCodedConcept> codes)
{
    CValueSet set(name, "", "1.0", true);
    set.partialCodeSystem.OID = oid;
    set.partialCodeSystem.Name = systemName;
    set.partialCodeSystem.Codes = codes;
    return set;
}

// Gender codes of their own, plus an included set of extra codes, which in turn includes a
// set whose codes the searches must not reach (they go one level deep).
CValueSet GenderSet()
{
    // Built from the inside out, so that each set is complete before it goes into the one that
    // includes it.
    CValueSet deep = MakeSet("Deep", "9.9", "DeepSystem", {{"DEEP", "Deep code", ""}});
    CValueSet extra = MakeSet("Extra", "1.2.3", "ExtraSystem", {{"UN", "Undifferentiated", ""}});
    extra.include.push_back(deep);
    CValueSet gender = MakeSet("AdministrativeGender", "2.16.840.1.113883.5.1", "AdministrativeGender",
                               {{"F", "Female", ""}, {"M", "Male", ""}});
    gender.include.push_back(extra);
    return gender;
}

} // namespace

TEST(CValueSet, SearchesOwnCodesThenIncludedSetsOneLevelDeep)
{
    const CValueSet set = GenderSet();
    EXPECT_TRUE(set.ExistCode("F"));
    EXPECT_TRUE(set.ExistCode("UN"));
    EXPECT_FALSE(set.ExistCode("DEEP"));
    // Codes are compared with their letter case, while display names are found in any case, in
    // included sets too.
    EXPECT_FALSE(set.ExistCode("f"));
    EXPECT_TRUE(set.ExistDisplayName("undifferentiated"));
    EXPECT_EQ(set.MapCodeToDisplayName("UN"), "Undifferentiated");
    EXPECT_EQ(set.MapDisplayNameToCode("MALE"), "M");
    EXPECT_EQ(set.MapCodeToDisplayName("DEEP"), "");
}

TEST(CValueSet, TestCodeAndCodeSystemCorrectsTheCaller)
{
    // The answer is 0 when code and system agree, 2 when the code belongs to another system, which
    // then replaces the caller's text, and 1 when the code is not found, which leaves the text
    // alone. UN given with the gender OID is found in the included set, so the answer is 2 and the
    // text becomes 1.2.3. DEEP gives 1 even with its own OID 9.9, because it lies two levels down.
    const CValueSet set = GenderSet();
    struct Case {
        const char* code;
        std::string given;
        int answer;
        std::string after;
    };
    const Case cases[] = {
        {"F", "2.16.840.1.113883.5.1", 0, "2.16.840.1.113883.5.1"},
        {"UN", "2.16.840.1.113883.5.1", 2, "1.2.3"},
        {"F", "2.16.840.1.113883.5.1X", 2, "2.16.840.1.113883.5.1"},
        {"DEEP", "9.9", 1, "9.9"},
        {"Q", "anything", 1, "anything"},
    };
    for (const Case& c : cases) {
        // The call may overwrite its argument, so each case works on a copy and the failure
        // message can still show what was given.
        std::string codeSystem = c.given;
        EXPECT_EQ(set.TestCodeAndCodeSystem(c.code, codeSystem), c.answer) << c.code << " " << c.given;
        EXPECT_EQ(codeSystem, c.after) << c.code;
    }
}

TEST(CValueSet, OidCaseMattersForCodeSystemButNotForItsName)
{
    CValueSet set = MakeSet("S", "1.2.A", "MySystem", {{"C", "Code", ""}});
    std::string oid = "1.2.a";
    EXPECT_EQ(set.TestCodeAndCodeSystem("C", oid), 2);
    EXPECT_EQ(oid, "1.2.A");
    std::string name = "MYSYSTEM";
    EXPECT_EQ(set.TestCodeAndCodeSystemName("C", name), 0);
    // A name that differs only in case counts as a match, so the caller's spelling stays.
    EXPECT_EQ(name, "MYSYSTEM");
    name = "Other";
    EXPECT_EQ(set.TestCodeAndCodeSystemName("C", name), 2);
    EXPECT_EQ(name, "MySystem");

    // The set's own code system ignores letter case, included ones do not.
    set.include.push_back(MakeSet("I", "7.B", "Inc", {}));
    EXPECT_TRUE(set.HasCodesFromCodeSystem("1.2.a"));
    // The included set holds no codes, so this answer rests on its OID alone.
    EXPECT_TRUE(set.HasCodesFromCodeSystem("7.B"));
    EXPECT_FALSE(set.HasCodesFromCodeSystem("7.b"));
}

TEST(CValueSetCollection, NameRulesPerOperation)
{
    CValueSetCollection collection;
    collection.ValueSets.push_back(GenderSet());
    collection.ValueSets.back().complete = false;

    EXPECT_TRUE(collection.ExistValueSet("administrativegender"));
    EXPECT_FALSE(collection.IsComplete("administrativegender"));
    // An unknown name answers false, although a default-constructed set counts as complete.
    EXPECT_FALSE(collection.IsComplete("Unknown"));
    EXPECT_TRUE(collection.ExistCode("AdministrativeGender", "M"));
    // Looking up by code needs the set's name in its exact case, here and in MapCodeToDisplayName;
    // the other lookups in this test accept any case.
    EXPECT_FALSE(collection.ExistCode("administrativegender", "M"));
    EXPECT_TRUE(collection.ExistDisplayName("ADMINISTRATIVEGENDER", "male"));
    EXPECT_EQ(collection.MapCodeToDisplayName("AdministrativeGender", "F"), "Female");
    EXPECT_EQ(collection.MapCodeToDisplayName("administrativeGender", "F"), "");
    EXPECT_EQ(collection.MapDisplayNameToCode("administrativegender", "female"), "F");
    EXPECT_TRUE(collection.HasCodesFromCodeSystem("administrativegender", "2.16.840.1.113883.5.1"));

    std::string codeSystem = "x";
    // Answer 3 means that no set has this name, as distinct from 1, where the set lacks the code.
    EXPECT_EQ(collection.TestCodeAndCodeSystem("Unknown", "F", codeSystem), 3);
    EXPECT_EQ(collection.TestCodeAndCodeSystem("administrativegender", "F", codeSystem), 2);
    EXPECT_EQ(codeSystem, "2.16.840.1.113883.5.1");
    std::string name = "x";
    EXPECT_EQ(collection.TestCodeAndCodeSystemName("Unknown", "F", name), 3);
    // UN comes from the included set, so the name written back is that set's system, not the outer
    // one's.
    EXPECT_EQ(collection.TestCodeAndCodeSystemName("administrativegender", "UN", name), 2);
    EXPECT_EQ(name, "ExtraSystem");
}

TEST(CValueSet, DefaultIsCompleteAndEmpty)
{
    const CValueSet set;
    EXPECT_TRUE(set.complete);
    EXPECT_TRUE(set.Name.empty());
    EXPECT_TRUE(set.include.empty());
    EXPECT_TRUE(set.partialCodeSystem.Codes.empty());
    EXPECT_EQ(CValueSetCollection().Version, 0.0f);
}
