#pragma once

#include <clocale>
#include <string>

namespace ZEVO::Core::Testing {

// The locales a user's desktop may hand the program (it takes the C library's locale from the
// environment): a decimal comma, and a 'i' that does not upper-case to 'I'. scripts/install-deps.sh
// installs them.
inline constexpr const char* UserLocales[] = {"C", "de_DE.UTF-8", "tr_TR.UTF-8"};

// Sets the C library's locale (every category) for its scope, as the program does at start-up
// from the environment, and restores the one before. IsSet is false when the locale is not
// installed: the test then fails, as it could not check what it says.
class CUserLocale
{
public:
    explicit CUserLocale(const char* name)
    {
        const char* before = std::setlocale(LC_ALL, nullptr);
        m_before = before != nullptr ? before : "C";
        m_set = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~CUserLocale() { std::setlocale(LC_ALL, m_before.c_str()); }
    CUserLocale(const CUserLocale&) = delete;
    CUserLocale& operator=(const CUserLocale&) = delete;

    bool IsSet() const { return m_set; }

private:
    std::string m_before;
    bool m_set = false;
};

} // namespace ZEVO::Core::Testing
