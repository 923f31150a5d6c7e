#pragma once

namespace ZEVO::Testing {

// The one place in a test program that takes the C library's open, open64, openat, openat64,
// fopen and fopen64 (whoever calls them, the loaded libraries included), so that several seams can
// watch the openings of one program. A hook runs on the thread that opens; none is set at start.
//
// Runs right before each opening by name, with the name as given.
using BeforeOpening = void (*)(const char* name);
// Runs after each open or open64 that gave a descriptor, before it answers.
using AfterOpen = void (*)(int descriptor);

// Each returns the hook it replaces; nullptr takes it away.
BeforeOpening SetBeforeOpening(BeforeOpening hook);
AfterOpen SetAfterOpen(AfterOpen hook);

} // namespace ZEVO::Testing
