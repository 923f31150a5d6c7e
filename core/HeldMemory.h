#pragma once

#include <cstdint>
#include <functional>

// Memory the process holds outside any document, such as what a reader kept from a recognition
// for the document made from the same file next: counted with the documents' memory, and given
// back when no document wants it any more.
namespace ZEVO::Core {

// Records a hold of bytes. `owner` names the hold (one per owner; a new hold replaces the old) and
// is an object of static storage in the library whose code `release` runs: the hold is released
// before that library is unloaded (CloseSharedLibrary), as its code goes with it, and at process
// exit before the owner ends (an exit handler registered at the owner's first hold since its
// library was loaded), as the owner goes with its library's statics. `release` gives the memory
// back and is called without any lock of this record held.
void HoldMemory(const void* owner, std::uint64_t bytes, std::function<void()> release);
// The owner took its memory back itself.
void ForgetMemory(const void* owner);
// Bytes held now.
std::uint64_t GetHeldMemory();
// Every hold is released: nothing that was kept for a document is wanted any more.
void ReleaseHeldMemory();
// The holds whose owners lie in the library (a handle of OpenSharedLibrary, about to be unloaded)
// are released, and its owners are forgotten: loaded again, even at the same address, the library
// has new owners, each of which gets an exit handler of its own at its first hold.
void ReleaseHeldMemoryOf(void* library);

} // namespace ZEVO::Core
