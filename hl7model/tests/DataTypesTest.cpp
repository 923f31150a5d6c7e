/*
 * Checks the value types and base classes of the model one at a time: copying and assignment,
 * flags, the composing of person names, and how the type name of a CAny selects the member that is
 * written. Elements are filled through their fields and then examined through views built on a
 * pointer to them: CTagElement for XML, CTagAttributes for attributes, CTagChilds for children. A
 * view works on the element itself, so setting an attribute through it changes the field, and
 * reading can change the element too, as with person names. The tests share no objects.
 */
#include "hl7model/CAct.h"
#include "hl7model/CActRelationship.h"
#include "hl7model/CAny.h"
#include "hl7model/CEntity.h"
#include "hl7model/CParticipation.h"
#include "hl7model/CPersonNameText.h"
#include "hl7model/CRole.h"
#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagChilds.h"
#include "hl7model/CTagElement.h"

#include <gtest/gtest.h>

#include <string>

TEST(CText, NamesBelongToPlacesNotToValues)
{
    CText title("title");
    title = "Thorough QT study";
    // Copy construction takes the text but leaves the new object nameless, while assignment below
    // keeps the name the target already had. A parent can therefore assign into a member without
    // that member losing its element name.
    const CText copy(title);
    EXPECT_TRUE(copy.GetTagName().empty());
    EXPECT_EQ("Thorough QT study", copy.text.str());

    CText target("reason");
    target = title;
    EXPECT_EQ("reason", target.GetTagName().str());
    EXPECT_EQ("Thorough QT study", target.text.str());
    // Assigning a plain string replaces the text, so an empty string clears it.
    target = std::string();
    EXPECT_TRUE(target.text.empty());
}

TEST(CCode, FlagsKeepTheirOwnBits)
{
    CCode code("code");
    EXPECT_EQ(CTag::TypeCE, code.GetHL7Type());
    EXPECT_TRUE(code.IsExtensible());
    EXPECT_FALSE(code.CanHaveOnlyText());
    EXPECT_EQ(0u, code.GetVocabulary());
    // 31 has its five lowest bits all set, so it must come back whole after the three setters that
    // follow, and the HL7 type set by the constructor must survive as well. A setter that wrote
    // outside its own bits would change one of the values read back.
    code.SetVocabulary(31);
    code.SetExtensible(false);
    code.SetCanHaveOnlyText(true);
    code.SetMandatory(true);
    EXPECT_EQ(31u, code.GetVocabulary());
    EXPECT_FALSE(code.IsExtensible());
    EXPECT_TRUE(code.CanHaveOnlyText());
    EXPECT_TRUE(code.IsMandatory());
    EXPECT_EQ(CTag::TypeCE, code.GetHL7Type());

    CID id;
    id.SetIdType(2);
    id.SetMandatory(true);
    EXPECT_EQ(2u, id.GetIdType());
    EXPECT_EQ(CTag::TypeII, id.GetHL7Type());
}

TEST(CCode, TextAssignmentKeepsAttributesCodeAssignmentReplacesThem)
{
    CCode code("code");
    code.code = "93000";
    code.codeSystem = "2.16.840.1.113883.6.12";
    // A string assigned to a code goes into the text alone; code and codeSystem stay and are
    // written as attributes around it.
    code = std::string("resting ECG");
    EXPECT_EQ("93000", code.code.str());
    EXPECT_EQ("<code code=\"93000\" codeSystem=\"2.16.840.1.113883.6.12\">resting ECG</code>\n",
              CTagElement(&code).XML());

    CCode other;
    other.displayName = "other";
    // Assigning another CCode takes over the empty fields too: code and text are cleared because
    // they are empty in the source. The element name "code" stays, as it does for CText.
    code = other;
    EXPECT_TRUE(code.code.empty());
    EXPECT_EQ("", code.text);
    EXPECT_EQ("other", code.displayName.str());
    EXPECT_EQ("code", code.GetTagName().str());
}

TEST(MapPublicVocabulary, NamesTheDomains)
{
    // Domains are numbered from 1 to 14. Zero, which is what a new CCode reports, and numbers past
    // the end give an empty string instead of failing.
    EXPECT_EQ("", MapPublicVocabulary(0));
    EXPECT_EQ("CPT-4", MapPublicVocabulary(1));
    EXPECT_EQ("ECGLeadTypeMDC", MapPublicVocabulary(7));
    EXPECT_EQ("ObservationMethod", MapPublicVocabulary(14));
    EXPECT_EQ("", MapPublicVocabulary(15));
    EXPECT_EQ("", MapPublicVocabulary(1000));
}

TEST(CPersonNameText, ComposesPartsAndFoldsThemWhenRead)
{
    CPersonNameText name("name");
    name.part1 = "Doe";
    EXPECT_EQ("Doe", name.GetName());
    name.part2 = "John";
    EXPECT_EQ("John Doe", name.GetName());
    name.part3 = "Q";
    name.part4 = "Jr.";
    name.part5 = "Dr.";
    // The output order is part 5, 2, 3, 1, 4, joined by single spaces; parts that are empty add no
    // space, as "Doe" and "John Doe" show above.
    EXPECT_EQ("Dr. John Q Doe Jr.", name.GetName());
    EXPECT_EQ("<name>Dr. John Q Doe Jr.</name>\n", CTagElement(&name).XML());
    // Reading the text folded the parts into part 1; reading again gives the same.
    EXPECT_EQ("Dr. John Q Doe Jr.", name.part1.str());
    EXPECT_TRUE(name.part2.empty());
    EXPECT_EQ("Dr. John Q Doe Jr.", CTagElement(&name).Get_Text_Value());

    // The other parts were emptied by the folding above, so the new text is the whole name.
    name = std::string("Smith");
    EXPECT_EQ("Smith", name.GetName());
    CPersonNameText empty;
    EXPECT_EQ("", empty.GetName());
}

TEST(CAny, TypeSelectsTheMemberThatIsWritten)
{
    CAny value("value");
    EXPECT_TRUE(value.empty());
    value.quantity.value = "20021122";
    value.SetType("ts");
    // Only attributes with a value are written, and the type name appears in the letter case it
    // was given. The count of 3 below covers the attributes of the quantity; xsi:type is not among
    // them, since IVL_PQ, which has a type but no attributes of its own, gives 0.
    EXPECT_EQ("<value xsi:type=\"ts\" value=\"20021122\"/>\n", CTagElement(&value).XML());
    EXPECT_EQ(CTag::TypeTS, value.quantity.GetHL7Type());
    EXPECT_EQ(3, CTagAttributes(&value).GetAttributesNum());

    value.SetType("IVL_PQ");
    EXPECT_EQ(0, CTagAttributes(&value).GetAttributesNum());
    EXPECT_EQ(3, CTagChilds(&value).GetNumberOfChilds());
    EXPECT_EQ(CTag::TypeIVL_PQ, value.interval.GetHL7Type());

    // With a type name that selects no member the element has nothing to write, so even its tag is
    // left out although the quantity still holds a value.
    value.SetType("unknown");
    EXPECT_EQ(0, CTagAttributes(&value).GetAttributesNum());
    EXPECT_EQ(0, CTagChilds(&value).GetNumberOfChilds());
    EXPECT_EQ("", CTagElement(&value).XML());
}

// Type names in any letter case select their member (and time types mark it so); a name that
// only starts or ends like a type selects none.
TEST(CAny, TypeNamesSelectTheirMembersInAnyLetterCase)
{
    // The number after a member is its GetHL7Type value printed as a decimal. It tells apart types
    // that share a member: "pq" and "Ts" both select the quantity, but mark it 4 and 5.
    // Renumbering those constants means changing this table. An empty second column means that
    // nothing is written.
    const std::pair<const char*, const char*> cases[] = {
        {"ST", "text"},          {"st", "text"},          {"iI", "id"},           {"Cv", "code"},
        {"ce", "code"},          {"pq", "quantity 4"},    {"Ts", "quantity 5"},   {"ivl_ts", "interval 7"},
        {"IVL_pq", "interval 6"}, {"glist_TS", "list 5"}, {"GList_pq", "list 4"}, {"SList_Pq", "sampled"},
        {"slist_ts", "sampled"}, {"S", ""},               {"STX", ""},            {"IVL_P", ""},
        {"SLIST_PQX", ""},       {"SLIST PQ", ""},        {"SLIST_P\xc3", ""},   {"", ""},
    };
    for (const auto& [type, expected] : cases) {
        SCOPED_TRACE(type);
        CAny value("value");
        // All members are filled with different content, so whatever turns up in the XML shows
        // which one was selected. If none matches, the member name stays empty, as expected for
        // the unknown types.
        value.text = "t";
        value.id.root = "r";
        value.code.code = "c";
        value.quantity.value = "1";
        value.interval.low.value = "2";
        value.list.head.value = "3";
        value.sampledList.digits = "4";
        value.SetType(type);
        const std::string xml = CTagElement(&value).XML();
        std::string member;
        if (xml.find(">t<") != std::string::npos)
            member = "text";
        else if (xml.find("root=\"r\"") != std::string::npos)
            member = "id";
        else if (xml.find("code=\"c\"") != std::string::npos)
            member = "code";
        else if (xml.find("<low") != std::string::npos)
            member = "interval " + std::to_string(value.interval.GetHL7Type());
        else if (xml.find("<head") != std::string::npos)
            member = "list " + std::to_string(value.list.head.GetHL7Type());
        else if (xml.find("<digits") != std::string::npos)
            member = "sampled";
        else if (xml.find("value=\"1\"") != std::string::npos)
            member = "quantity " + std::to_string(value.quantity.GetHL7Type());
        EXPECT_EQ(expected, member) << xml;
    }
}

TEST(CAny, AssigningAValueSetsItsType)
{
    CAny value("value");
    CQuantityInterval interval;
    interval.low.value = "1";
    interval.high.value = "2";
    // Assignment sets the type name along with the content: an interval becomes IVL_TS, and a
    // CGList further down GLIST_TS, so both count as times unless SetType is called afterwards.
    value = interval;
    EXPECT_EQ("IVL_TS", value.GetType());
    EXPECT_EQ("<value xsi:type=\"IVL_TS\">\n"
              "\t<low value=\"1\"/>\n"
              "\t<high value=\"2\"/>\n"
              "</value>\n",
              CTagElement(&value).XML());
    EXPECT_EQ(CTag::TypeIVL_TS, value.interval.GetHL7Type());
    EXPECT_EQ(CTag::TypeTS, value.interval.low.GetHL7Type());

    CCode code;
    code.code = "MDC_ECG_LEAD_II";
    value = code;
    EXPECT_EQ("CE", value.GetType());
    // The interval assigned earlier has been emptied, so switching the type back would not bring
    // its old limits into view.
    EXPECT_TRUE(value.interval.low.value.empty());
    EXPECT_EQ("<value xsi:type=\"CE\" code=\"MDC_ECG_LEAD_II\"/>\n", CTagElement(&value).XML());

    CText text;
    text = "note";
    value = text;
    EXPECT_EQ("<value xsi:type=\"ST\">note</value>\n", CTagElement(&value).XML());

    CGList list;
    list.head.value = "0";
    value = list;
    EXPECT_EQ("GLIST_TS", value.GetType());
    // Settings marks the members to fit the type name. In a time list the head is a point in time,
    // but the increment stays a physical quantity.
    value.Settings();
    EXPECT_EQ(CTag::TypeTS, value.list.head.GetHL7Type());
    EXPECT_EQ(CTag::TypePQ, value.list.increment.GetHL7Type());

    // Settings passes the mandatory bit on to the members.
    value.SetMandatory(true);
    value.SetType("SLIST_PQ");
    EXPECT_EQ(3, CTagChilds(&value).GetNumberOfChilds());
    EXPECT_TRUE(value.sampledList.IsMandatory());
    EXPECT_EQ(CTag::TypeSLIST, value.sampledList.GetHL7Type());

    const CAny copy(value);
    EXPECT_EQ("SLIST_PQ", copy.GetType());
    EXPECT_TRUE(copy.GetTagName().empty());
}

TEST(CAny, XsiTypeAttributeRenewsTheAttributeList)
{
    CAny value("value");
    CTagAttributes attributes(&value);
    EXPECT_TRUE(attributes.HasTypeDefinition());
    // The view was built before a type was chosen. Setting the type through it has to renew its
    // attribute list, or the SetValue calls below would find no value and unit to fill.
    attributes.Set_XSITYPE_Value("PQ");
    EXPECT_EQ(3, attributes.GetAttributesNum());
    attributes.SetValue("value", "1.5");
    attributes.SetValue("unit", "mV");
    EXPECT_EQ("1.5", value.quantity.value.str());
    EXPECT_EQ("PQ", attributes.Get_XSITYPE_Value());
    EXPECT_EQ(" xsi:type=\"PQ\" value=\"1.5\" unit=\"mV\"", attributes.Attributes());

    CQuantity plain;
    CTagAttributes plainAttributes(&plain);
    // A CQuantity has no type definition, so the call has no effect and the type reads back empty.
    plainAttributes.Set_XSITYPE_Value("ST");
    EXPECT_EQ("", plainAttributes.Get_XSITYPE_Value());
}

TEST(RimBase, ReportsItsCodesAsAttributesInOrder)
{
    CRole role;
    EXPECT_EQ(1, CTagAttributes(&role).GetAttributesNum());
    EXPECT_EQ("classCode", CTagAttributes(&role).GetName(0));
    EXPECT_EQ(CTag::TypeRole, role.GetHL7Type());

    CActRelationship relationship;
    CTagAttributes attributes(&relationship);
    ASSERT_EQ(3, attributes.GetAttributesNum());
    EXPECT_EQ("typeCode", attributes.GetName(0));
    EXPECT_EQ("contextControlCode", attributes.GetName(1));
    EXPECT_EQ("contextConductionInd", attributes.GetName(2));
    EXPECT_EQ(CTag::TypeActRelationship, relationship.GetHL7Type());

    EXPECT_EQ(CTag::TypeAct, CAct().GetHL7Type());
    EXPECT_EQ(CTag::TypeParticipation, CParticipation().GetHL7Type());
    EXPECT_EQ(CTag::TypeEntity, CEntity().GetHL7Type());
    // The temporary entity lives until the end of the full expression, so the view's pointer is
    // still valid when GetName runs.
    EXPECT_EQ("determinerCode", CTagAttributes(std::make_unique<CEntity>().get()).GetName(1));
}

TEST(RimBase, RelationshipCleanKeepsContextConductionInd)
{
    CActRelationship relationship("r");
    relationship.typeCode = "COMP";
    relationship.contextControlCode = "OP";
    relationship.contextConductionInd = "true";
    // Clean empties typeCode and contextControlCode but leaves contextConductionInd alone. A
    // derived class that needs a certain value there after Clean has to set it itself.
    relationship.Clean();
    EXPECT_TRUE(relationship.typeCode.empty());
    EXPECT_TRUE(relationship.contextControlCode.empty());
    EXPECT_EQ("true", relationship.contextConductionInd.str());

    CAct act("act");
    act.classCode = "OBS";
    act.moodCode = "EVN";
    const CAct copy(act);
    EXPECT_EQ("OBS", copy.classCode.str());
    EXPECT_EQ("EVN", copy.moodCode.str());
    EXPECT_TRUE(copy.GetTagName().empty());
}
