// A module library whose module cannot be constructed.
#include "core/CExportedClass.h"
#include "lib-mostrel/CDllModule.h"

#include <stdexcept>

namespace {

class CThrowingModule : public ZEVO::Framework::CDllModule
{
public:
    // The base is complete when this throws, so only the base's destructor runs, and the loader
    // never receives an object to register.
    CThrowingModule() : CDllModule("ThrowingModule") { throw std::runtime_error("cannot start"); }

    // None of these handlers is reached, because no instance gets past its constructor.
    void OnRegister() override {}
    void OnUnRegister() override {}
    void OnData(const char*, const char*, boost::any*) override {}
    void OnAskData(const char*, boost::any&) override {}
    void OnDataSent(const char*) override {}
    void OnSaveState(std::ostream*) override {}
    void OnLoadState(std::istream*, long) override {}
};

} // namespace

ZEVO_EXPORT_CLASS(CThrowingModule)
