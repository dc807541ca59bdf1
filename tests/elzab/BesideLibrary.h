#pragma once

// The driver loads libelzabdr.so from the folder of the running program.
// The stand-in is never built beside the test program (build/bin is also
// the shell's folder), so a test that needs a library in that place runs
// in a copy of this test program, in a folder of its own that holds the
// library wanted:
//
//   TEST(Suite, Name) { BESIDE_LIBRARY(TLibrary::StandIn); ...the test... }
//
// In the process ctest starts, BESIDE_LIBRARY builds the folder, runs this
// one test in the copy, fails when the copy fails (showing its output) and
// returns. In the copy it does nothing and the test runs for real.
enum class TLibrary {
    StandIn,     // the stand-in built by the project
    None,        // no library at all
    Unloadable,  // a file of that name that is no library
    Foreign,     // a real shared library without any of Elzab's entry points
};

bool RunBesideLibrary(TLibrary Library);

#define BESIDE_LIBRARY(Library)      \
    if (RunBesideLibrary(Library))   \
    return
