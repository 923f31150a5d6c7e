/*
 * Turns an exception thrown by the given call into a log entry, a message box and a false result.
 */
#include "lib-mostrel/EntryGuard.h"

#include "controls/PlainText.h"
#include "core/CLogger.h"

#include <exception>
#include <iostream>

namespace ZEVO::Framework {

bool RunGuarded(const std::function<void()>& call, const std::string& what,
                ZEVO::Logging::CLogger* logger, QWidget* parent, const QString& title, int level)
{
    std::string error;
    try {
        call();
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
    } catch (...) {
        // An exception of another type has no what() to read, so a fixed text takes its place.
        error = "Unknown error";
    }
    // Logging and the message box have a try block each, so that a failing log does not keep the
    // box from being shown.
    try {
        if (logger != nullptr)
            logger->Log(level, __FILE__, __LINE__, what + ": " + error);
    } catch (...) {
        // The log itself failed: the error still reaches the user and stderr.
        std::cerr << what << ": " << error << std::endl;
    }
    try {
        ZEVO::Controls::ShowMessageBox(parent, QMessageBox::Critical, title,
                                       QString::fromStdString(error));
    } catch (...) {
        std::cerr << what << ": " << error << std::endl;
    }
    return false;
}

} // namespace ZEVO::Framework
