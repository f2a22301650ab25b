#pragma once
#include "AppDelegate/TarvoApplication.h"

// The tests' build of the application program (tarvo-studio-ends): it ends the way a test asks, at
// the moment it names, as a library or the session would. Read from TARVO_END_FOR_TESTS, as
// "<moment>:<status>":
//   application  exit(status) while the application object is made
//   before-run   exit(status) once it is made, before the run starts
//   display-early  Qt's X plugin's word that its connection broke, then exit(status), before the run
//   main, thread   exit(status) on the main thread, or on another, once the window shows
//   writer, reader exit(status) on the run log's writer or reader thread, once the window shows;
//                  what the main thread prints then must still reach the run log
//   busy           the main thread kept busy once the window shows (the status is not used)
namespace EndHooksForTests {

// Called by `main` once the application object is made, before the run starts.
void beforeTheRun(StartupOptions& options);

} // namespace EndHooksForTests
