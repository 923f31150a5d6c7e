#pragma once

#include <string>

// Numbers given on the tools' command lines, read by one rule for every tool: the whole argument is
// the number, as a C program writes it: an optional minus sign and digits, and for a number with a
// fraction a decimal point and an exponent ("0.5", "2e3"). Blanks before or after it, a plus sign,
// a base prefix ("0x1f4"), "inf" and "nan" make no number, so a value a shell passed on with a stray
// blank is refused rather than read as something the user may not have meant.
namespace ZEVO::Tools {

// False, and value unchanged, for an argument that is no whole number or lies beyond int.
bool ReadCommandLineNumber(const std::string& argument, int& value);

// False, and value unchanged, for an argument that is no number or lies beyond double.
bool ReadCommandLineNumber(const std::string& argument, double& value);

} // namespace ZEVO::Tools
