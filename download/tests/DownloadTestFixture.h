#pragma once

#include "core/CKeyWriter.h"
#include "core/TempFiles.h"
#include "core/tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// A private temporary folder and configuration folder (so an empty registry),
// and no proxy or fake-program setting in the environment.
class DownloadEnvironment : public testing::Test
{
protected:
    // Writes the Internet settings key of the test's registry.
    static void SetInternetSettings(bool enabled, const char* server, const char* override)
    {
        ZEVO::Core::CKeyWriter key(ZEVO::Core::HKEY_CURRENT_USER,
                                   "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
        key.SetDWordValue("ProxyEnable", enabled ? 1 : 0);
        if (server)
            key.SetValue("ProxyServer", ZEVO::Core::REG_SZ, server);
        if (override)
            key.SetValue("ProxyOverride", ZEVO::Core::REG_SZ, override);
    }

    ZEVO::Core::CTempFolder m_folder{"dravik-test"};
    CScopedEnv m_tmp{"TMPDIR", m_folder.Path()};
    CScopedEnv m_config{"XDG_CONFIG_HOME", m_folder.Path()};
    CScopedEnv m_proxies[11] = {
        {"http_proxy", std::nullopt}, {"HTTP_PROXY", std::nullopt},  {"https_proxy", std::nullopt},
        {"HTTPS_PROXY", std::nullopt}, {"ftp_proxy", std::nullopt},  {"FTP_PROXY", std::nullopt},
        {"no_proxy", std::nullopt},   {"NO_PROXY", std::nullopt},    {"all_proxy", std::nullopt},
        {"ALL_PROXY", std::nullopt},  {"CURL_HOME", m_folder.Path()},
    };
    CScopedEnv m_fake[5] = {
        {"FAKE_CURL_RECORD", std::nullopt}, {"FAKE_CURL_STDOUT", std::nullopt}, {"FAKE_CURL_STDERR", std::nullopt},
        {"FAKE_CURL_FLOOD", std::nullopt},  {"FAKE_CURL_EXIT", std::nullopt},
    };
};
