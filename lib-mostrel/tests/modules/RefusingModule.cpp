// A module library whose module fails in OnRegister (a property it needs is missing).
#include "core/CExportedClass.h"
#include "lib-mostrel/CDllModule.h"

namespace {

class CRefusingModule : public ZEVO::Framework::CDllModule
{
public:
    CRefusingModule() : CDllModule("RefusingModule") {}

    void OnRegister() override { GetProperty<void*>("DocumentPool"); }
    void OnUnRegister() override {}
    void OnData(const char*, const char*, boost::any*) override {}
    void OnAskData(const char*, boost::any&) override {}
    void OnDataSent(const char*) override {}
    void OnSaveState(std::ostream*) override {}
    void OnLoadState(std::istream*, long) override {}
};

} // namespace

ZEVO_EXPORT_CLASS(CRefusingModule)
