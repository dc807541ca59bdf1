#pragma once

#include <QApplication>

// Widgets need an application object; one for the whole test program. It is
// never destroyed: taken down among the static destructors at exit, Qt's
// thread cleanup crashes on an already freed graphics context.
inline QApplication& TestApplication()
{
    static int Argc = 1;
    static char Name[] = "kalvetor_test";
    static char* Argv[] = { Name, nullptr };
    static QApplication* Instance = new QApplication(Argc, Argv);
    return *Instance;
}
