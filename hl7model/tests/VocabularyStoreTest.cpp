/*
 * Exercises the vocabulary collections through real files and compares what comes back.
 * Collections built in memory are saved to scratch files and loaded again, while fixed XML inputs
 * and deliberately absent names are taken below DataDir. Failures are checked by exception type
 * or, through a small wrapper, by exception text. One test opens the stores below VocabularyDir,
 * so those must have been generated before it runs.
 */
#include "hl7model/CCodeSystemCollection.h"
#include "hl7model/CValueSetCollection.h"
#include "hl7model/VocabularyFileNames.h"
#include "hl7model/tests/TessarkIoTestSupport.h"

#include <gtest/gtest.h>

#include <boost/archive/archive_exception.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

using namespace ZEVO::VocabularyManagement;

namespace {

const std::string DataDir = TEST_DATA_DIR;
const std::string VocabularyDir = VOCABULARY_DIR;

// Only std::runtime_error is turned into text; an exception of another type passes through and
// fails the calling test. The fallback text makes a missing exception show up as an ordinary
// mismatch.
std::string ThrownText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "nothing thrown";
}

// The OID is repeated in the name, so "1.2.3" gives "Name of 1.2.3" and systems with different
// OIDs differ in two fields.
CCodeSystem System(const char* oid, std::initializer_list<CCodedConcept> codes)
{
    CCodeSystem system(oid, "Name of " , "desc", "v1", true);
    system.Name += oid;
    system.Codes = codes;
    return system;
}

// The code counts are compared before the loop, which keeps b.Codes[i] in range. Codes are
// compared by position, so the same codes in another order count as unequal.
bool Equal(const CCodeSystem& a, const CCodeSystem& b)
{
    if (a.OID != b.OID || a.Name != b.Name || a.description != b.description || a.Version != b.Version
        || a.Codes.size() != b.Codes.size())
        return false;
    for (std::size_t i = 0; i < a.Codes.size(); ++i)
        if (a.Codes[i].code != b.Codes[i].code || a.Codes[i].displayName != b.Codes[i].displayName
            || a.Codes[i].description != b.Codes[i].description)
            return false;
    return true;
}

// Included sets are compared by this same function, so nesting of any depth is covered; the
// recursion ends at sets whose include list is empty.
bool Equal(const CValueSet& a, const CValueSet& b)
{
    if (a.Name != b.Name || a.description != b.description || a.Version != b.Version || a.complete != b.complete
        || !Equal(a.partialCodeSystem, b.partialCodeSystem) || a.include.size() != b.include.size())
        return false;
    for (std::size_t i = 0; i < a.include.size(); ++i)
        if (!Equal(a.include[i], b.include[i]))
            return false;
    return true;
}

} // namespace

// The names are spelled out here because the generator writes its stores under the names these
// functions return; a changed name would make readers look for another file.
TEST(VocabularyFileNames, AreTheShippedNames)
{
    EXPECT_STREQ(GetPublicVocabularyFileName(), "publicCodeSystems.voc");
    EXPECT_STREQ(GetPrivateVocabularyFileName(), "privateCodeSystems.voc");
    EXPECT_STREQ(GetVocabularyDomainFileName(), "HL7VocabularyDomain.voc");
    EXPECT_STREQ(GetCustomerVocabularyFileName(), "customerCodeSystems.xml");
}

TEST(CCodeSystemCollection, SaveThenLoadGivesAnEqualCollection)
{
    CCodeSystemCollection saved;
    saved.version(2.5f);
    // Covers text outside ASCII as well as empty display names and descriptions.
    saved.CodeSystems.push_back(System("1.2.3", {{"A", "Älpha", "first"}, {"B", "", ""}}));
    saved.CodeSystems.push_back(System("1.2.4", {}));
    // Repeats the OID of the first system. Both entries must survive in their order, so a store
    // that merged by OID would fail the size check below.
    saved.CodeSystems.push_back(System("1.2.3", {{"A", "duplicate", ""}}));
    TessarkIoTest::ScratchPath file("codes.voc");
    saved.Save(file.c_str());

    CCodeSystemCollection loaded;
    // This entry must be gone after the load: appending instead of replacing would give four
    // systems rather than three.
    loaded.CodeSystems.push_back(System("old", {}));
    loaded.Load(file.c_str());
    // 2.5 has an exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(loaded.Version, 2.5f);
    ASSERT_EQ(loaded.CodeSystems.size(), saved.CodeSystems.size());
    for (std::size_t i = 0; i < saved.CodeSystems.size(); ++i)
        EXPECT_TRUE(Equal(loaded.CodeSystems[i], saved.CodeSystems[i])) << i;
}

// The sets are nested two levels deep, inner within middle within outer, and inner is also
// included directly in outer. The flags differ between the levels, so a flag restored to the wrong
// set is noticed.
TEST(CValueSetCollection, SaveThenLoadKeepsNestedIncludesAndFlags)
{
    CValueSet inner("Inner", "d", "1", false);
    inner.partialCodeSystem = System("9.9", {{"X", "Ex", "x"}});
    CValueSet middle("Middle", "", "", true);
    middle.include.push_back(inner);
    CValueSet outer("Outer", "outer set", "3", false);
    outer.partialCodeSystem = System("1.1", {{"O", "Oh", ""}});
    // push_back stores a copy, so middle has to be filled before this step; later changes to it
    // would not reach outer.
    outer.include.push_back(middle);
    outer.include.push_back(inner);
    CValueSetCollection saved;
    saved.version(1.0f);
    saved.ValueSets = {outer, middle};
    TessarkIoTest::ScratchPath file("sets.voc");
    saved.Save(file.c_str());

    CValueSetCollection loaded;
    loaded.Load(file.c_str());
    EXPECT_EQ(loaded.Version, 1.0f);
    ASSERT_EQ(loaded.ValueSets.size(), 2u);
    EXPECT_TRUE(Equal(loaded.ValueSets[0], outer));
    EXPECT_TRUE(Equal(loaded.ValueSets[1], middle));
}

TEST(VocabularyStores, LoadErrorsHaveTheirTexts)
{
    CCodeSystemCollection codes;
    codes.CodeSystems.push_back(System("kept", {}));
    EXPECT_EQ(ThrownText([&] { codes.Load((DataDir + "/no_such.voc").c_str()); }), "Cannot open input file");
    // A file that cannot be opened must leave the earlier contents in place.
    EXPECT_EQ(codes.CodeSystems.size(), 1u);

    // This file exists and can be read but is no archive, which leads past the opening step to the
    // second kind of error.
    const std::string notAnArchive = DataDir + "/customer_two_systems.xml";
    const std::string codeText = ThrownText([&] { codes.Load(notAnArchive.c_str()); });
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins with"
    // and any other text gives npos.
    EXPECT_EQ(codeText.rfind("Error in deserialization: ", 0), 0u) << codeText;
    // Some detail has to follow the fixed prefix.
    EXPECT_GT(codeText.size(), std::string("Error in deserialization: ").size());

    CValueSetCollection sets;
    EXPECT_EQ(ThrownText([&] { sets.Load((DataDir + "/no_such.voc").c_str()); }), "Cannot open input file");
    EXPECT_EQ(ThrownText([&] { sets.Load(notAnArchive.c_str()); }).rfind("Error in deserialization: ", 0), 0u);
}

// Cuts a store after each possible number of bytes, from 0 to one less than its size, and expects
// every such prefix to be refused. The full length is left out because that store is whole.
TEST(VocabularyStores, TruncatedStoreFailsCleanly)
{
    CCodeSystemCollection saved;
    saved.CodeSystems.push_back(System("1.2.3", {{"A", "Alpha", "first"}, {"B", "Beta", "second"}}));
    TessarkIoTest::ScratchPath file("whole.voc");
    saved.Save(file.c_str());
    std::ifstream in(file.c_str(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TessarkIoTest::ScratchPath cut("cut.voc");
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        // The temporary stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file closed before Load opens it.
        std::ofstream(cut.c_str(), std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(length));
        CCodeSystemCollection loaded;
        EXPECT_THROW(loaded.Load(cut.c_str()), std::exception) << length;
    }
}

TEST(VocabularyStores, FlagThatIsNeitherTrueNorFalseFailsTheLoad)
{
    // Two stores that differ only in the "complete" flag of their one value set show where the
    // flag is kept.
    auto saved = [](bool complete, const char* name) {
        CValueSetCollection sets;
        sets.ValueSets.push_back(CValueSet("Set", "d", "1", complete));
        TessarkIoTest::ScratchPath file(name);
        sets.Save(file.c_str());
        std::ifstream in(file.c_str(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string withTrue = saved(true, "flag_true.voc");
    const std::string withFalse = saved(false, "flag_false.voc");
    // Equal sizes also keep withFalse[i] in range in the loop below.
    ASSERT_EQ(withTrue.size(), withFalse.size());
    // npos stands for "no difference found yet"; a second differing byte then trips the assertion
    // in the loop.
    std::size_t flag = std::string::npos;
    for (std::size_t i = 0; i < withTrue.size(); ++i)
        if (withTrue[i] != withFalse[i]) {
            ASSERT_EQ(flag, std::string::npos) << "the stores differ in more than one byte";
            flag = i;
        }
    ASSERT_NE(flag, std::string::npos);

    TessarkIoTest::ScratchPath damaged("flag_damaged.voc");
    for (const char byte : {'\x02', '\x7F', '\xFF'}) {
        // Each round starts from the undamaged bytes, so the flag is the only thing wrong with the
        // store.
        std::string bytes = withTrue;
        bytes[flag] = byte;
        // Inserting a std::string writes its full size, including any zero bytes inside it.
        std::ofstream(damaged.c_str(), std::ios::binary | std::ios::trunc) << bytes;
        CValueSetCollection loaded;
        const std::string text = ThrownText([&] { loaded.Load(damaged.c_str()); });
        EXPECT_EQ(text.rfind("Error in deserialization: ", 0), 0u) << int(byte) << ": " << text;
    }
}

// archive_exception does not derive from std::runtime_error, so ThrownText would not catch it; the
// type is checked directly instead.
TEST(VocabularyStores, SaveIntoMissingFolderRaisesStreamError)
{
    CCodeSystemCollection codes;
    EXPECT_THROW(codes.Save((DataDir + "/no_such_folder/x.voc").c_str()), boost::archive::archive_exception);
    CValueSetCollection sets;
    EXPECT_THROW(sets.Save((DataDir + "/no_such_folder/x.voc").c_str()), boost::archive::archive_exception);
}

// Looks up sample entries in the generated stores, so it depends on their contents as well as on
// the loading code.
TEST(VocabularyStores, BuiltStoresHoldTheCodesTheReadersUse)
{
    CCodeSystemCollection publicSystems;
    publicSystems.Load((VocabularyDir + "/" + GetPublicVocabularyFileName()).c_str());
    const char* mdc = "2.16.840.1.113883.6.24";
    EXPECT_EQ(publicSystems.MapCodeToDisplayName("MDC_ECG_LEAD_AVR", mdc), "aVR");
    EXPECT_EQ(publicSystems.MapCodeToDisplayName("MDC_ECG_WAVC_PWAVE", mdc), "P wave");
    // The display name is given in lower case on purpose; the lookup has to find the code all the
    // same.
    EXPECT_EQ(publicSystems.MapDisplayNameToCode("qt interval", mdc), "MDC_ECG_TIME_PD_QT");
    EXPECT_TRUE(publicSystems.ExistCode("21612-7", "2.16.840.1.113883.6.1"));
    EXPECT_TRUE(publicSystems.ExistCode("93000", "2.16.840.1.113883.6.12"));
    EXPECT_TRUE(publicSystems.ExistCode("2106-3", "2.16.840.1.113883.5.104"));
    EXPECT_TRUE(publicSystems.ExistCode("REPRESENTATIVE_BEAT", "2.16.840.1.113883.5.4"));

    CCodeSystemCollection privateSystems;
    privateSystems.Load((VocabularyDir + "/" + GetPrivateVocabularyFileName()).c_str());
    EXPECT_EQ(privateSystems.MapCodeToDisplayName("ZEVO_ECG_TIME_JT", "1.3.6.1.4.1.63817.3.3"), "JT interval");

    CValueSetCollection domains;
    domains.Load((VocabularyDir + "/" + GetVocabularyDomainFileName()).c_str());
    // Value sets are asked with the set name first and the code second, whereas the code systems
    // above take the code first and then the OID.
    EXPECT_EQ(domains.MapCodeToDisplayName("AdministrativeGender", "M"), "Male");
    EXPECT_TRUE(domains.ExistCode("ECGLeadTypeMDC", "MDC_ECG_LEAD_V6"));
    EXPECT_TRUE(domains.ExistCode("ECGControlVariable", "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH"));
    EXPECT_TRUE(domains.IsComplete("cpt-4"));

    CCodeSystemCollection customer;
    // The customer file is XML and not an archive, hence LoadXML. It is expected to hold no
    // systems yet.
    customer.LoadXML((VocabularyDir + "/" + GetCustomerVocabularyFileName()).c_str());
    EXPECT_TRUE(customer.CodeSystems.empty());
}

TEST(CCodeSystemCollection, LoadXMLReadsCustomerCodeSystemsInFileOrder)
{
    CCodeSystemCollection collection;
    // LoadXML must leave this version alone, unlike Load, which takes the version from the store.
    collection.version(4.0f);
    // Must be replaced by the two systems of the file, not kept in front of them.
    collection.CodeSystems.push_back(System("replaced", {}));
    collection.LoadXML((DataDir + "/customer_two_systems.xml").c_str());

    EXPECT_EQ(collection.Version, 4.0f);
    ASSERT_EQ(collection.CodeSystems.size(), 2u);
    const CCodeSystem& visits = collection.CodeSystems[0];
    EXPECT_EQ(visits.OID, "1.3.6.1.4.1.99999.1");
    EXPECT_EQ(visits.Name, "SponsorVisits");
    EXPECT_EQ(visits.description, "Visit codes of a sponsor");
    EXPECT_EQ(visits.Version, "2");
    ASSERT_EQ(visits.Codes.size(), 3u);
    EXPECT_EQ(visits.Codes[0].code, "VISIT_1");                     // joined across a comment
    EXPECT_EQ(visits.Codes[0].displayName, "Smith & Jones visit");  // whole across an entity
    EXPECT_EQ(visits.Codes[0].description, "  first visit  ");      // blanks inside a field stay
    EXPECT_EQ(visits.Codes[1].displayName, "Zweiter Besuch – Prüfung");
    EXPECT_EQ(visits.Codes[2].code, "VISIT_3_X");                   // "Code" is no field name
    EXPECT_EQ(collection.CodeSystems[1].Codes.size(), 3u);
    EXPECT_EQ(collection.CodeSystems[1].Codes[2].description, "high dose");
    EXPECT_EQ(collection.MapCodeToDisplayName("B", "1.3.6.1.4.1.99999.2"), "Arm B");
}

// The file fails after its first system is finished: the error is raised, yet that system stays in
// the collection while the unfinished one is not added.
TEST(CCodeSystemCollection, LoadXMLOfBrokenFileKeepsCompletedSystems)
{
    CCodeSystemCollection collection;
    const std::string path = DataDir + "/customer_broken.xml";
    const std::string text = ThrownText([&] { collection.LoadXML(path.c_str()); });
    EXPECT_EQ(text,
              "Error during parsing: '" + path
                  + "'\n Exception message is:\nexpected end of tag 'item'\n");
    ASSERT_EQ(collection.CodeSystems.size(), 1u);
    EXPECT_EQ(collection.CodeSystems[0].OID, "1.3.6.1.4.1.99999.1");
}

TEST(CCodeSystemCollection, LoadXMLRefusesExternalEntitiesAndMissingFiles)
{
    CCodeSystemCollection collection;
    const std::string path = DataDir + "/customer_external_entity.xml";
    const std::string text = ThrownText([&] { collection.LoadXML(path.c_str()); });
    // Only the start of the message is compared, which leaves the parser's own wording open.
    EXPECT_EQ(text.rfind("Error during parsing: '" + path + "'\n Exception message is:\n", 0), 0u) << text;
    EXPECT_EQ(text.find("root:"), std::string::npos);
    EXPECT_TRUE(collection.CodeSystems.empty());

    // With LoadXML a missing file is reported in the same form as a parsing error, not with the
    // "Cannot open input file" of Load.
    const std::string missing = DataDir + "/no_such.xml";
    const std::string missingText = ThrownText([&] { collection.LoadXML(missing.c_str()); });
    EXPECT_EQ(missingText.rfind("Error during parsing: '" + missing + "'\n Exception message is:\n", 0), 0u);
}
