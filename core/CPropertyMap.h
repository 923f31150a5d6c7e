#pragma once

#include <boost/any.hpp>

#include <map>
#include <string>

namespace ZEVO::Core {

// Named values of any type, handed from the message bus to every module and to
// the log handlers. Names compare exactly (case-sensitive); iteration is in
// ascending byte-wise name order.
class CPropertyMap
{
public:
    using Map = std::map<std::string, boost::any>;

    CPropertyMap() = default;
    CPropertyMap(const CPropertyMap&) = default;
    CPropertyMap& operator=(const CPropertyMap&) = default;
    virtual ~CPropertyMap() = default;

    // The stored value itself (no copy). A missing name throws
    // std::runtime_error "Property <name> is not available"; a value of another
    // type (or an empty one) throws "Cannot cast property <name> to requested
    // type: <cast error>".
    template <typename T>
    T& GetProperty(const char* name)
    {
        return *Cast<T>(name, FindOrThrow(name));
    }

    template <typename T>
    const T& GetProperty(const char* name) const
    {
        return *Cast<T>(name, FindOrThrow(name));
    }

    // Creates the entry when missing, otherwise replaces its value (the type may change).
    template <typename T>
    void SetProperty(const char* name, const T& value)
    {
        m_properties[name] = value;
    }

    bool HasProperty(const std::string& name) const { return m_properties.count(name) != 0; }
    void RemoveProperty(const std::string& name) { m_properties.erase(name); }

    // Write access by name: creates an empty value when the name is new.
    boost::any& operator[](const std::string& name) { return m_properties[name]; }

    Map::const_iterator begin() const { return m_properties.begin(); }
    Map::const_iterator end() const { return m_properties.end(); }
    Map::size_type size() const { return m_properties.size(); }
    bool empty() const { return m_properties.empty(); }
    void clear() { m_properties.clear(); }

private:
    boost::any& FindOrThrow(const char* name);
    const boost::any& FindOrThrow(const char* name) const;
    [[noreturn]] static void ThrowCannotCast(const char* name);

    template <typename T, typename Any>
    static auto Cast(const char* name, Any& value)
    {
        auto* held = boost::any_cast<T>(&value);
        if (!held)
            ThrowCannotCast(name);
        return held;
    }

    Map m_properties;
};

} // namespace ZEVO::Core
