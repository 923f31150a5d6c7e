#pragma once

// The text exports every test plugin shares; each plugin defines its own RegisterPlugin.
#define ZEVO_TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

#define ZEVO_TEST_PLUGIN_TEXTS(version, name, info, author)                         \
    ZEVO_TEST_PLUGIN_EXPORT const char* GetPluginVersion() { return version; }       \
    ZEVO_TEST_PLUGIN_EXPORT const char* GetPluginName() { return name; }             \
    ZEVO_TEST_PLUGIN_EXPORT const char* GetPluginInfo() { return info; }             \
    ZEVO_TEST_PLUGIN_EXPORT const char* GetPluginAuthor() { return author; }
