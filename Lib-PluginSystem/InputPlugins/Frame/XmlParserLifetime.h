#pragma once

// Keeps the Xerces parser initialised while a plugin library is loaded: a plugin holds one as a
// static object, so its start and end pair with those of the other libraries (Xerces counts them).
namespace ZEVO::InputPlugins {

class CXmlParserLifetime
{
public:
    // A parser that cannot be initialised is left alone; recognition then refuses every file.
    CXmlParserLifetime();
    ~CXmlParserLifetime();
    CXmlParserLifetime(const CXmlParserLifetime&) = delete;
    CXmlParserLifetime& operator=(const CXmlParserLifetime&) = delete;

private:
    bool m_initialised = false;
};

} // namespace ZEVO::InputPlugins
