#pragma once

#include <cstdint>
#include <string>

class CAnnotatedECG;

namespace ZEVO::Harnel {

// What the reader's recognition looks at in a file, in two steps: a look at the bytes of a small
// file that settles a refusal without making a parser, and the brief read of the head that settles
// the rest.

// The document element of the reader's files.
inline constexpr const char* DocumentElement = "AnnotatedECG";

// How far into a file that failed before its first element the document element is looked for,
// and the largest file whose bytes alone may settle a refusal.
inline constexpr std::uint64_t SniffedBytes = std::uint64_t{1} << 20;

// True when the file at path, of size bytes, holds no element named AnnotatedECG whatever a parser
// makes of it: it is at most SniffedBytes long, starts with '<' in an encoding that writes every
// ASCII character as that one byte (none declared, UTF-8, US-ASCII, an ISO-8859 or a windows-125x
// code page), and its bytes nowhere hold the name. False whenever the bytes cannot settle it.
bool CannotHoldAnnotatedEcg(const std::string& path, std::uint64_t size);

// The brief read of the file's head: true when its document element is an annotated ECG with an
// id or an effective time, or an annotated ECG that breaks off or goes wrong (opening it then says
// why it cannot be read). Why a file is refused is logged at WARNING.
bool ReadsAsAnnotatedEcg(const std::string& path);

// Why an annotated ECG read from a file is not one of the reader's, or empty when it is: its
// document element, its id or the start of its effective time holds a value. The document element
// holds no text and only fixed attributes, so a read of the id and that start settles it.
std::string LacksWhatRecognitionAsks(CAnnotatedECG& read, const std::string& path);

} // namespace ZEVO::Harnel
