#pragma once

#include <QApplication>

namespace ZEVO::Fenwary::Test {

// The application of the tests that make the study tree's widgets or model without a page around
// them: the one running, or one made at the first call and kept to the end.
inline QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "fenwary_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = qApp ? qApp : new QApplication(argc, argv);
    return *application;
}

} // namespace ZEVO::Fenwary::Test
