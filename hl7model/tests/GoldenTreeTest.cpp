#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagChilds.h"
#include "hl7model/CTagElement.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// Fills every text and every attribute that is not fixed with a value of its own, gives every
// typed value a type (in turn each kind of CAny), and appends one element to each repeated child
// the first time a class's container is met, so that each class's repeated children appear once
// without the tree nesting without end.
void FillEveryLeaf(CTag& root)
{
    static const std::array<const char*, 9> types = {"ST", "II", "CE", "PQ", "TS", "IVL_PQ", "IVL_TS", "GLIST_TS", "SLIST_PQ"};
    std::size_t nextType = 0;
    int counter = 0;
    std::set<std::pair<std::type_index, std::string>> grown;
    std::vector<CTag*> pending{&root};
    while (!pending.empty()) {
        CTag* tag = pending.back();
        pending.pop_back();

        CTagAttributes attributes(tag);
        if (attributes.HasTypeDefinition())
            attributes.Set_XSITYPE_Value(types[nextType++ % types.size()]);
        for (int i = 0; i < attributes.GetAttributesNum(); ++i) {
            const std::string name = attributes.GetName(i);
            if (!CTagAttributes::IsFixedAttribute(name.c_str()))
                attributes.SetValue(name, name + std::to_string(++counter));
        }
        CTagElement element(tag);
        if (element.HasText())
            element.Set_Text_Value("text " + std::to_string(++counter));

        CTagChilds view(tag);
        const int singles = static_cast<int>(view.GetSingleChilds().size());
        for (int i = 0; i < static_cast<int>(view.GetContainers().size()); ++i) {
            const std::string name = view.GetName(singles + i);
            if (grown.emplace(std::type_index(typeid(*tag)), name).second)
                view.GetAChild(name, -1);
        }
        const std::vector<CTag*> childs = CTagChilds(tag).GetChildsInOutputOrder();
        for (auto child = childs.rbegin(); child != childs.rend(); ++child)
            pending.push_back(*child);
    }
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// The whole tree with every leaf filled, against a text checked by hand against the tables of
// attributes and children.
TEST(GoldenTree, FullRootWritesEveryElementInSchemaOrder)
{
    CAnnotatedECG aecg;
    FillEveryLeaf(aecg);
    const std::string expected = ReadWholeFile(std::string(TEST_DATA_DIR) + "/full_annotated_ecg.xml");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, CTagElement(&aecg).XML());
    EXPECT_FALSE(aecg.empty());

    // A copy writes the same text; Clean leaves nothing to write.
    CAnnotatedECG copy(aecg);
    EXPECT_EQ(expected, CTagElement(&copy).XML());
    copy.Clean();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ("", CTagElement(&copy).XML());
}
