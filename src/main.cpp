#include "AppDelegate/CommandLine.h"
#include "AppDelegate/TarvoApplication.h"
#include "Platform/DisplayCheck.h"
#include "Stability/PrintedOutput.h"
#include "common/View/InputAwareApplication.h"

#include <cstdio>

#ifdef TARVO_END_HOOKS_FOR_TESTS
#include "support/EndHooksForTests.h"
#endif

int main(int argc, char* argv[]) {
    // Before anything opens a descriptor: one opened while a standard one is closed would take its
    // number (the display's connection, the run log) and be replaced when the streams are recorded.
    PrintedOutput::openClosedStandardDescriptors();
    // --help and --version are answered where the program was started, without a display, and
    // nothing else starts.
    if (const std::optional<int> status = CommandLine::answerInformationOptions(argc, argv)) return *status;
    // From here on what is printed (Qt's first messages too) is kept for the run log, in order; a
    // pipe nobody reads is no reason to end; a crash ends within a second.
    PrintedOutput::beginProcess();
    if (const QString line = Platform::displayRefusal(argc, argv); !line.isEmpty()) {
        std::fprintf(stderr, "tarvo-studio: %s\n", line.toLocal8Bit().constData());
        return 1;
    }
    // From here an exit() before the run starts (Qt's as it connects, a library's) says why.
    sayEndsBeforeTheRun();
    // Taken before Qt sees it: Qt would size the first window shown, the tray icon's.
    StartupOptions options;
    options.windowGeometry = CommandLine::takeWindowGeometry(argc, argv);
    CommandLine::sayWhenNoGeometry("tarvo-studio", options.windowGeometry);
    // The display can go away between that check and Qt's connection: said the same way, status 1.
    Platform::answerDisplayGoneAsQtConnects("tarvo-studio", argc, argv);
    InputAwareApplication app(argc, argv);
    PrintedOutput::setDisplayGoneCheck(nullptr);
#ifdef TARVO_END_HOOKS_FOR_TESTS
    // The tests' build of the program: ends asked for by the test, at the moments it names.
    EndHooksForTests::beforeTheRun(options);
#endif
    return runTarvoStudio(app, options);
}
