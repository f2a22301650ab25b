// exit() as the application's own programs see it: linked into the executables only, and exported
// from them, so that a library's call through the dynamic linker (Qt's X plugin and Xlib as the
// display goes away, a library giving up) comes here first. What does not come here: a return from
// `main` (the C library calls its own exit() directly), error() and errx() (they too call the C
// library's own), a library loaded with RTLD_DEEPBIND (it binds to the C library's exit() first),
// quick_exit() and _exit(). Those run the exit handlers only, where PrintedOutput's end runs too
// (armEnd), or nothing at all.
//
// An exit handler runs only after everything made later than its registration has been destroyed,
// and glibc's exit() destroys the calling thread's own objects before any handler: whatever the
// application's end still needs could be gone by then, under threads still using it. Here, before
// glibc's exit() has destroyed anything, the end of the process runs in order (PrintedOutput: why it
// ends, the end's work, the run log written and its threads stopped); while the application runs it
// then ends the process with the status at once, and otherwise the exit goes on as usual.

#include "Stability/EndOwner.h"
#include "Stability/PrintedOutput.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {
std::atomic<bool> g_exiting{false};
}  // namespace

extern "C" [[noreturn]] void exit(int status) {
    // Another side has the end (the quit, another thread's exit(), the busy end, a crash): this
    // thread stands aside, and the owner's end ends the process.
    if (!EndOwner::take()) PrintedOutput::standAside();
    if (g_exiting.exchange(true)) {
        // The exit's own end (an exit handler) called exit() again: nothing more can be done in
        // order, but what standard output and standard error still buffer is written.
        std::fflush(nullptr);
        ::_exit(status);
    }
    PrintedOutput::endBeforeExit(status);
    using Exit = void (*)(int);
    if (auto libraryExit = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"))) libraryExit(status);
    std::fflush(nullptr);
    ::_exit(status);
}
