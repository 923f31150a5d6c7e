#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What a reader leaves behind when it has looked at a file: a reader's CanOpenFile answers only yes
// or no, and the document made from the file comes later.
namespace ZEVO::RecognitionNotes {

// Why a reader that knew the file for one of its own refused it (a wrong password, a value that
// cannot serve), so that the one who asked can show the reader's reason in place of "unsupported".
// Kept per thread; the first reason noted since ClearRefusals counts.
void NoteRefusal(const std::string& path, const std::string& reason);
// The reason noted for this path, if any; clears every note.
std::optional<std::string> TakeRefusal(const std::string& path);
void ClearRefusals();

// Memory a reader holds outside any document: what it kept from a recognition for the document made
// from the same file next. `owner` names the hold (one per owner; a new hold replaces the old);
// `release` gives the memory back and is called without any lock of this registry held.
void HoldMemory(const void* owner, std::uint64_t bytes, std::function<void()> release);
// The owner took its memory back itself.
void ForgetMemory(const void* owner);
// Bytes held now.
std::uint64_t GetHeldMemory();
// Every hold is released: nothing that was kept for a document is wanted any more.
void ReleaseHeldMemory();

} // namespace ZEVO::RecognitionNotes
