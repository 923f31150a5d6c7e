#pragma once

#include <functional>
#include <ostream>

// Writes a file so that a failure never leaves a broken file in place of a good one: the
// content goes to a temporary file beside the target, which is renamed over the target
// only when everything was written (another user's file is written over in place then, so it
// stays theirs). A replaced file keeps who may read it; a new file gets what its folder gives
// (ZEVO::Core::FileAccess::Shared). Answers false when the temporary file cannot be
// created, the writer answers false, or writing, flushing or renaming fails; the temporary
// file is then removed. Exceptions of the writer pass to the caller, also after cleaning up.
bool ReplaceFileContents(const char* path, const std::function<bool(std::ostream&)>& write);
