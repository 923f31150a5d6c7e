#pragma once

#include <exception>
#include <functional>
#include <string>

// The text of what the action throws, or "no error".
inline std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}
