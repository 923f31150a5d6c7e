#pragma once

#include "core/LogLevel.h"

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace ZEVO::Logging {
class CLogger;
}

namespace ZEVO::Framework {

// Runs call where Qt calls our code (a menu command, a slot, a timer). An exception goes no
// further into Qt: it is logged on the logger (when there is one) as what + ": " + its text, its
// text is shown in a plain-text message box over parent with the title, and the program goes
// on. False when call failed.
bool RunGuarded(const std::function<void()>& call, const std::string& what,
                ZEVO::Logging::CLogger* logger, QWidget* parent, const QString& title,
                int level = ZEVO::Logging::SEVERE);

} // namespace ZEVO::Framework
