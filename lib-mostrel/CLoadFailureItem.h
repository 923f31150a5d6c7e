#pragma once

#include <string>

namespace ZEVO::Framework {

// Payload of "OnSelectNotLoaded": the study tree's selected recording could not be loaded. Every
// page drops what it showed, which belongs to another recording, and shows Text() in its place.
class CLoadFailureItem
{
public:
    // The recording's file as the document pool knows it.
    std::string m_path;
    // The text of the failed load, as the reader or the check gave it.
    std::string m_reason;

    std::string Text() const { return "Cannot load file " + m_path + ": " + m_reason; }
};

} // namespace ZEVO::Framework
