#pragma once

#include <boost/any.hpp>

#include <iosfwd>

namespace ZEVO::Framework::Testing {

// A module kind whose bus handlers do nothing; test modules override the ones they use.
template <class Base>
class Silent : public Base
{
public:
    using Base::Base;
    void OnRegister() override {}
    void OnUnRegister() override {}
    void OnData(const char*, const char*, boost::any*) override {}
    void OnAskData(const char*, boost::any&) override {}
    void OnDataSent(const char*) override {}
    void OnSaveState(std::ostream*) override {}
    void OnLoadState(std::istream*, long) override {}
};

} // namespace ZEVO::Framework::Testing
