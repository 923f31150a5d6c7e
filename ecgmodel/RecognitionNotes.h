#pragma once

#include <optional>
#include <string>

// What a reader leaves behind when it has looked at a file: a reader's CanOpenFile answers only yes
// or no, and the document made from the file comes later. What it keeps for that document is held
// memory (core/HeldMemory.h).
namespace ZEVO::RecognitionNotes {

// Why a reader that knew the file for one of its own refused it (a wrong password, a value that
// cannot serve), so that the one who asked can show the reader's reason in place of "unsupported".
// Kept per thread; the first reason noted since ClearRefusals counts.
void NoteRefusal(const std::string& path, const std::string& reason);
// The reason noted for this path, if any; clears every note.
std::optional<std::string> TakeRefusal(const std::string& path);
void ClearRefusals();

} // namespace ZEVO::RecognitionNotes
