#pragma once

#include <QApplication>

namespace ZEVO::Framework::Testing {

// Widgets need an application object; the bus and the records never do, so only the tests
// that touch widgets or actions create it.
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "mostrel_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never destroyed: at exit Qt's own globals may be gone before a static application.
        new QApplication(argc, argv);
    }
}

} // namespace ZEVO::Framework::Testing
