#pragma once

// Drivers load their maker's library from the folder of the running
// program. Stand-ins are never built beside the test programs (build/bin is
// also the shell's folder), so a test that needs a library in that place
// runs in a copy of its test program, in a folder of its own that holds the
// library wanted:
//
//   TEST(Suite, Name) { BESIDE_LIBRARY(TLibrary::StandIn); ...the test... }
//
// In the process ctest starts, BESIDE_LIBRARY builds the folder, runs this
// one test in the copy, fails when the copy fails (showing its output) and
// returns. In the copy it does nothing and the test runs for real.
//
// A test program using it is built with this file's .cpp and defines
// BESIDE_LIBRARY_FILE (the library's file name) and BESIDE_LIBRARY_STAND_IN
// (the path of the stand-in built by the project); see
// kalvetor_beside_library in tests/support/BesideLibrary.cmake.
enum class TLibrary {
    StandIn,     // the stand-in built by the project
    None,        // no library at all
    Unloadable,  // a file of that name that is no library
    Foreign,     // a real shared library without any of the maker's entry points
};

bool RunBesideLibrary(TLibrary Library);

#define BESIDE_LIBRARY(Library)      \
    if (RunBesideLibrary(Library))   \
    return
