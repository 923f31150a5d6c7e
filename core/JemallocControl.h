#pragma once

#include <cstddef>

// jemalloc's control call, where the program runs on jemalloc (linked with the settings of
// core/AllocatorSettings.cpp); null in programs on the C library's heap or a sanitizer's, so that
// a caller outside AllocatorSettings.cpp tests it before each call.
extern "C" int mallctl(const char* name, void* oldValue, std::size_t* oldLength, void* newValue,
                       std::size_t newLength) __attribute__((weak));
