/*
 * Keeps the lookup and the error texts out of the header's templates, which call them for every
 * typed access.
 */
#include "core/CPropertyMap.h"

#include <boost/format.hpp>

#include <stdexcept>

namespace ZEVO::Core {

boost::any& CPropertyMap::FindOrThrow(const char* name)
{
    // Casting const away is allowed since this overload runs on a non-const map; both share one
    // lookup.
    return const_cast<boost::any&>(static_cast<const CPropertyMap&>(*this).FindOrThrow(name));
}

const boost::any& CPropertyMap::FindOrThrow(const char* name) const
{
    auto found = m_properties.find(name);
    if (found == m_properties.end())
        throw std::runtime_error((boost::format("Property %s is not available") % name).str());
    return found->second;
}

void CPropertyMap::ThrowCannotCast(const char* name)
{
    // The exception object is made only for its text.
    throw std::runtime_error((boost::format("Cannot cast property %s to requested type: %s") % name
                              % boost::bad_any_cast().what())
                                 .str());
}

} // namespace ZEVO::Core
