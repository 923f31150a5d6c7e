#include "core/CPropertyMap.h"
#include "core/tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using ZEVO::Core::CPropertyMap;

namespace {

struct CPool
{
    int documents = 3;
};

} // namespace

TEST(CPropertyMap, ReturnsTheStoredValueByReference)
{
    CPool pool;
    CPropertyMap map;
    map.SetProperty("DocumentPool", &pool);
    map.SetProperty("ConfigurationPath", std::string("/home/u/.config/Zevo/Suite/"));

    EXPECT_EQ(map.GetProperty<CPool*>("DocumentPool"), &pool);
    map.GetProperty<std::string>("ConfigurationPath") += "x";
    const CPropertyMap& constMap = map;
    EXPECT_EQ(constMap.GetProperty<std::string>("ConfigurationPath"), "/home/u/.config/Zevo/Suite/x");
}

TEST(CPropertyMap, MissingNameAndWrongTypeFailWithTheirTexts)
{
    CPool pool;
    CPropertyMap map;
    map.SetProperty("DocumentPool", &pool);
    map["Empty"];

    EXPECT_EQ(ErrorOf([&] { map.GetProperty<int>("Kernel"); }), "Property Kernel is not available");
    EXPECT_EQ(ErrorOf([&] { map.GetProperty<std::string>("DocumentPool"); }),
              "Cannot cast property DocumentPool to requested type: boost::bad_any_cast: failed conversion using "
              "boost::any_cast");
    EXPECT_EQ(ErrorOf([&] { map.GetProperty<int>("Empty"); }),
              "Cannot cast property Empty to requested type: boost::bad_any_cast: failed conversion using "
              "boost::any_cast");
    // Names compare exactly.
    EXPECT_EQ(ErrorOf([&] { map.GetProperty<CPool*>("documentpool"); }), "Property documentpool is not available");
}

TEST(CPropertyMap, SettingANameTwiceKeepsOneEntryWithTheSecondValue)
{
    CPropertyMap map;
    map.SetProperty("MaxLength", 10);
    map.SetProperty("MaxLength", std::string("ten"));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.GetProperty<std::string>("MaxLength"), "ten");

    CPropertyMap copy;
    copy = map;
    map.SetProperty("MaxLength", 5);
    EXPECT_EQ(copy.GetProperty<std::string>("MaxLength"), "ten");
}
