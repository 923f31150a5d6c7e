/*
 * Loads small test libraries through LoadExternalObject and checks both the object it returns and
 * the error texts when a library or its export is missing.
 */
#include "core/ExternalObject.h"

#include "core/tests/modules/CTestModuleObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

using ZEVO::Core::LoadExternalObject;

TEST(LoadExternalObject, CreatesTheObjectThatTheLibraryExports)
{
    // The caller owns the returned object, hence the unique_ptr.
    std::unique_ptr<ZEVO::Core::CObject> object(LoadExternalObject(TEST_MODULE_DIR "/GoodModule.so"));
    ASSERT_NE(object, nullptr);
    // The cast succeeds only if the type information of the class agrees between the library and
    // this program.
    auto* module = dynamic_cast<CTestModuleObject*>(object.get());
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module->Greeting(), "hello from GoodModule");
}

TEST(LoadExternalObject, FailsForALibraryWithoutTheExport)
{
    try {
        LoadExternalObject(TEST_MODULE_DIR "/NoExportModule.so");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("does not export GetExportedClass"), std::string::npos);
    }
}

TEST(LoadExternalObject, FailsForAMissingLibraryLookedUpBesideTheProgram)
{
    try {
        LoadExternalObject("NoSuchModule.so");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        // The name was given without a folder, yet the message shows an absolute path, which
        // proves the lookup beside the program.
        EXPECT_NE(text.find("Cannot load library /"), std::string::npos) << text;
        EXPECT_NE(text.find("/NoSuchModule.so"), std::string::npos) << text;
    }
    EXPECT_THROW(LoadExternalObject(nullptr), std::runtime_error);
}
