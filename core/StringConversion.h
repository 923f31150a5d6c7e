#pragma once

#include <string>

namespace ZEVO::Core {

// Code pages the conversions understand. On this platform narrow text is UTF-8,
// so CP_ACP (the "local code page") means UTF-8 as well.
constexpr unsigned int CP_ACP = 0;
constexpr unsigned int CP_UTF8 = 65001;

// out := the wide form of text. False (out empty) for a code page other than
// the two above or for text that is not valid UTF-8.
bool StringToWString(const std::string& text, std::wstring& out, unsigned int codePage);

// out := the narrow form of text. False (out empty) for another code page or
// for a wide character that is not a Unicode scalar value.
bool WStringToString(const std::wstring& text, std::string& out, unsigned int codePage);

} // namespace ZEVO::Core
