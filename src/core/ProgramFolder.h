#pragma once

#include <QString>

// The folder that holds the running executable, without a trailing "/":
// the application object's view when one exists, else where /proc/self/exe
// points. Files that ship beside the program are looked up here.
QString ProgramFolder();
