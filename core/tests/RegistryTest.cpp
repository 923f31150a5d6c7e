#include "core/CKeyReader.h"
#include "core/CKeyWriter.h"
#include "core/TempFiles.h"
#include "core/tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace ZEVO::Core;

namespace {

const char* const INTERNET_SETTINGS = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A registry of its own in a fresh configuration folder, and no proxy in the environment.
class Registry : public testing::Test
{
protected:
    std::string Query(const CKeyReader& reader, const std::string& name, unsigned long expectedType)
    {
        unsigned long type = 999;
        std::string data = reader.QueryValue(name, type);
        EXPECT_EQ(type, expectedType) << name;
        return data;
    }

    CTempFolder m_config{"kerrin-registry"};
    CScopedEnv m_xdg{"XDG_CONFIG_HOME", m_config.Path()};
    CScopedEnv m_http{"http_proxy", std::nullopt};
    CScopedEnv m_https{"https_proxy", std::nullopt};
    CScopedEnv m_httpsUpper{"HTTPS_PROXY", std::nullopt};
    CScopedEnv m_noProxy{"no_proxy", std::nullopt};
    CScopedEnv m_noProxyUpper{"NO_PROXY", std::nullopt};
};

} // namespace

TEST_F(Registry, ValuesWrittenAreReadBack)
{
    const std::string awkward = "C:\\out\\r\xC3\xA9port=1%;[x]\nsecond line\r\ttab";
    {
        CKeyWriter writer(HKEY_CURRENT_USER, "Software\\Dane Prairie Systems\\Win2PDF");
        writer.SetValue("PDFFileName", REG_SZ, awkward);
        writer.SetValue("PDFTitle", REG_SZ, std::string("Title\0", 6));
        writer.SetDWordValue("disabled options", 0x41);
        writer.SetValue("odd=name", REG_BINARY, std::string("\x00\xff\x25", 3));
        writer.SetValue("PDFFileName", REG_SZ, awkward); // a second write replaces
    }
    // Key paths and value names do not depend on letter case or outer backslashes.
    CKeyReader reader(HKEY_CURRENT_USER, "\\software\\DANE PRAIRIE SYSTEMS\\Win2PDF\\", 1024);
    EXPECT_EQ(Query(reader, "PDFFileName", REG_SZ), awkward);
    EXPECT_EQ(Query(reader, "pdftitle", REG_SZ), "Title");
    EXPECT_EQ(Query(reader, "disabled options", REG_DWORD), std::string("\x41\0\0\0", 4));
    EXPECT_EQ(Query(reader, "odd=name", REG_BINARY), std::string("\x00\xff\x25", 3));

    // Hives are apart.
    EXPECT_FALSE(CKeyReader(HKEY_LOCAL_MACHINE, "Software\\Dane Prairie Systems\\Win2PDF").KeyExists());

    struct stat info{};
    ASSERT_EQ(stat((m_config.Path() + "/Zevo/registry.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Registry, ValueNamesThatLookLikeKeysOrCommentsAreReadBack)
{
    {
        CKeyWriter writer(HKEY_CURRENT_USER, "Software\\Zevo");
        for (const char* name : {"[Other]", "[open", ";note", "After"})
            writer.SetValue(name, REG_SZ, std::string("value of ") + name + "]");
    }
    CKeyReader reader(HKEY_CURRENT_USER, "Software\\Zevo");
    for (const char* name : {"[Other]", "[open", ";note", "After"})
        EXPECT_EQ(Query(reader, name, REG_SZ), std::string("value of ") + name + "]");
}

TEST_F(Registry, MissingKeysAndValuesFailWithTheirNames)
{
    CKeyWriter writer(HKEY_CURRENT_USER, "Software\\Zevo");
    writer.SetValue("Kept", REG_SZ, "x");
    writer.SetValue("Gone", REG_SZ, "y");
    writer.DeleteValue("gone");
    CKeyReader reader(HKEY_CURRENT_USER, "Software\\Zevo");
    unsigned long type = 0;
    EXPECT_EQ(ErrorOf([&] { reader.QueryValue("Gone", type); }),
              "Registry value Gone does not exist in HKEY_CURRENT_USER\\Software\\Zevo");
    EXPECT_EQ(ErrorOf([&] { CKeyReader(HKEY_CURRENT_USER, "Software\\None").QueryValue("x", type); }),
              "Registry key HKEY_CURRENT_USER\\Software\\None does not exist");
    EXPECT_THROW(writer.SetValue("Number", REG_DWORD, "65"), std::invalid_argument);
}

TEST_F(Registry, BrokenLinesOfTheFileAreSkipped)
{
    CKeyWriter(HKEY_CURRENT_USER, "Software\\Zevo").SetValue("Good", REG_SZ, "fine");
    std::ofstream(m_config.Path() + "/Zevo/registry.txt", std::ios::app)
        << "no equals sign\nBad=x:y\nHex=1:%G1\n[HKEY_CURRENT_USER\\Software\\Zevo]\nLate=1:%41\n[unterminated\nLost=1:x\n";
    CKeyReader reader(HKEY_CURRENT_USER, "Software\\Zevo");
    EXPECT_EQ(Query(reader, "Good", REG_SZ), "fine");
    EXPECT_EQ(Query(reader, "Late", REG_SZ), "A");
    unsigned long type = 0;
    EXPECT_THROW(reader.QueryValue("Hex", type), std::runtime_error);
    EXPECT_THROW(reader.QueryValue("Lost", type), std::runtime_error);
}

TEST_F(Registry, InternetSettingsComeFromTheProxyEnvironment)
{
    CScopedEnv http("http_proxy", std::string("http://user:secret@proxy.example:3128/"));
    CScopedEnv https("HTTPS_PROXY", std::string("secure.example"));
    CScopedEnv noProxy("no_proxy", std::string("localhost, .example.org,,10.0.0.0/8"));
    CKeyReader reader(HKEY_CURRENT_USER, INTERNET_SETTINGS, 1024);
    EXPECT_EQ(Query(reader, "ProxyEnable", REG_DWORD), std::string("\x01\0\0\0", 4));
    EXPECT_EQ(Query(reader, "ProxyServer", REG_SZ), "http=proxy.example:3128;https=secure.example:1080");
    EXPECT_EQ(Query(reader, "ProxyOverride", REG_SZ), "localhost;.example.org;10.0.0.0/8");
}

TEST_F(Registry, InternetSettingsWithoutProxyAndFromTheFile)
{
    CKeyReader reader(HKEY_CURRENT_USER, INTERNET_SETTINGS);
    EXPECT_EQ(Query(reader, "ProxyEnable", REG_DWORD), std::string(4, '\0'));
    EXPECT_EQ(Query(reader, "ProxyServer", REG_SZ), "");
    EXPECT_EQ(Query(reader, "ProxyOverride", REG_SZ), "");

    // Once the registry holds the key, it answers alone.
    CScopedEnv http("http_proxy", std::string("proxy.example:3128"));
    CKeyWriter(HKEY_CURRENT_USER, INTERNET_SETTINGS).SetDWordValue("ProxyEnable", 0);
    EXPECT_EQ(Query(reader, "ProxyEnable", REG_DWORD), std::string(4, '\0'));
    unsigned long type = 0;
    EXPECT_THROW(reader.QueryValue("ProxyServer", type), std::runtime_error);
}
