// A module library as the framework expects it: one CDllModule, offered by GetExportedClass.
#include "core/CExportedClass.h"
#include "lib-mostrel/CDllModule.h"

#include <string>

namespace {

class CGoodModule : public ZEVO::Framework::CDllModule
{
public:
    CGoodModule() : CDllModule("GoodModule") {}

    // Greets the bus, which shows that registration handed it the bus's properties.
    void OnRegister() override { SendNullData("GoodModuleRegistered"); }
    void OnUnRegister() override {}
    void OnData(const char*, const char*, boost::any*) override {}
    // "Self" hands out the module itself, so that a test can free it.
    void OnAskData(const char* dataName, boost::any& answer) override
    {
        if (std::string(dataName) == "Self")
            answer = static_cast<ZEVO::Framework::CModule*>(this);
        else
            answer = std::string("good");
    }
    void OnDataSent(const char*) override {}
    void OnSaveState(std::ostream*) override {}
    void OnLoadState(std::istream*, long) override {}
};

} // namespace

ZEVO_EXPORT_CLASS(CGoodModule)
