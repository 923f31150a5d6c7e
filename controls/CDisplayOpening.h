#pragma once

#include <functional>
#include <string>

namespace ZEVO::Controls {

// Watches, for its scope, the making of the application object, which opens the display: where
// no display can be opened Qt ends the process with an abort and lines of its own. Qt's messages
// of that time are held back; when the opening fails, withoutDisplay runs instead, with Qt's
// reason in one line, and the process ends at once with the exit code it answers. When the
// object has been made, the scope's end lets the held messages through as they came.
// One watch at a time; the application object is made on the thread that made the watch.
class CDisplayOpening
{
public:
    explicit CDisplayOpening(std::function<int(const std::string& reason)> withoutDisplay);
    ~CDisplayOpening();
    CDisplayOpening(const CDisplayOpening&) = delete;
    CDisplayOpening& operator=(const CDisplayOpening&) = delete;
};

} // namespace ZEVO::Controls
