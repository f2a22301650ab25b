# Tests of this area (tarvo_add_test) and the fixtures it adds to tarvo_testsupport.
add_library(tarvo_shell_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/../support/ShellFixture.cpp)
target_link_libraries(tarvo_shell_fixture PUBLIC tarvo_testsupport tarvo_ui)

tarvo_add_test(shell_tests LABEL shell UI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../AppDelegate/AppDelegateTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/MainViewControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/WindowPopupsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/WindowLookTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Launch/LaunchViewControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Settings/SettingViewControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Help/HelpViewControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/UrlOpenerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Developer/DeveloperToolsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Developer/LogViewControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AppDelegate/SimulatorScenesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AppDelegate/SimulatorProgramTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AppDelegate/MinimiseFlowsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/TrayHostWatcherTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/PrivateDBus.cpp
  LIBS tarvo_shell_fixture tarvo_sim_scenes Qt6::DBus)
# The start-up check runs the installed program itself, the simulator's checks the simulator.
add_dependencies(shell_tests tarvo-studio tarvo-studio-sim)
target_compile_definitions(shell_tests PRIVATE TARVO_APP_BINARY="$<TARGET_FILE:tarvo-studio>"
  TARVO_SIM_BINARY="$<TARGET_FILE:tarvo-studio-sim>")
set_property(TEST shell_tests APPEND PROPERTY ENVIRONMENT "TARVO_SHELL_SHOTS_DIR=${CMAKE_BINARY_DIR}/tests/shell-shots")
# The simulator's runs are parts of their own, side by side with the rest: its walks in marker
# mode (one per scene) and its screenshot walks in shares, its program's other checks by
# themselves. Each runs whole walks of the simulator, which a loaded machine makes long.
set_property(TEST shell_tests APPEND PROPERTY ENVIRONMENT
  "GTEST_FILTER=-Walks/SimulatorMarkedWalk.*:Scenes/SimulatorScreenshots.*:SimulatorProgram.*")
foreach(share RANGE 3)
  add_test(NAME shell_marked_walk_${share}_tests COMMAND shell_tests --gtest_filter=Walks/SimulatorMarkedWalk.*)
  set_tests_properties(shell_marked_walk_${share}_tests PROPERTIES LABELS "shell" TIMEOUT ${TARVO_TEST_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=4;GTEST_SHARD_INDEX=${share}")
endforeach()
foreach(share RANGE 1)
  add_test(NAME shell_simulator_shots_${share}_tests COMMAND shell_tests --gtest_filter=Scenes/SimulatorScreenshots.*)
  set_tests_properties(shell_simulator_shots_${share}_tests PROPERTIES LABELS "shell" TIMEOUT ${TARVO_TEST_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=2;GTEST_SHARD_INDEX=${share}")
endforeach()
add_test(NAME shell_simulator_program_tests COMMAND shell_tests --gtest_filter=SimulatorProgram.*)
set_tests_properties(shell_simulator_program_tests PROPERTIES LABELS "shell" TIMEOUT ${TARVO_TEST_TIMEOUT}
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The keyboard and screen-reader walks, and quitting whatever is open: programs of their own, so
# ctest runs them beside the rest of the shell's tests.
tarvo_add_test(shell_keyboard_tests LABEL shell UI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/KeyboardAndAccessibilityTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/SheetKeyboardTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/KeyboardReachTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/KeyboardPressTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/SessionEndBurstTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/ScreenReaderNamesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate/SignInOfflineBannerTest.cpp
  LIBS tarvo_shell_fixture tarvo_sim_scenes)
tarvo_add_test(shell_termination_tests LABEL shell UI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../AppDelegate/TerminationTest.cpp
  LIBS tarvo_shell_fixture tarvo_sim_scenes)
# The application program built for the tests: the application's own run, with a `main` of its own
# that ends it where a test asks (EndHooksForTests). Never installed; the installed program's `main`
# has no such hooks. Its own xcb_connect() is exported, so that Qt's connection to the display
# reaches it first.
add_executable(tarvo-studio-ends ${CMAKE_CURRENT_LIST_DIR}/../support/EndHooksForTests.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../support/RunLogThreadExit.cpp)
target_link_libraries(tarvo-studio-ends PRIVATE tarvo_ui ${CMAKE_DL_LIBS})
target_include_directories(tarvo-studio-ends PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_options(tarvo-studio-ends PRIVATE LINKER:--export-dynamic-symbol=xcb_connect)
tarvo_own_exit(tarvo-studio-ends)
# The application and the simulator under an X server of their own, which the test ends.
tarvo_add_test(shell_lost_display_tests LABEL shell SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../AppDelegate/LostDisplayTest.cpp)
add_dependencies(shell_lost_display_tests tarvo-studio tarvo-studio-sim tarvo-studio-ends)
target_compile_definitions(shell_lost_display_tests PRIVATE TARVO_APP_BINARY="$<TARGET_FILE:tarvo-studio>"
  TARVO_SIM_BINARY="$<TARGET_FILE:tarvo-studio-sim>" TARVO_ENDS_BINARY="$<TARGET_FILE:tarvo-studio-ends>")

# The real application on simulated dongles and headsets and the local fake backend, for screen
# checks and screenshots. Built with the tests, never installed.
# Its scenes are a library of their own, so tests set them up in-process.
add_library(tarvo_sim_scenes STATIC ${CMAKE_CURRENT_LIST_DIR}/../support/sim/SimScenes.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../support/SignedPackages.cpp)
target_link_libraries(tarvo_sim_scenes PUBLIC tarvo_testsupport tarvo_ui)
# The offered application package is signed with the script the maker signs releases with.
target_compile_definitions(tarvo_sim_scenes PRIVATE TARVO_PACKAGING_DIR="${PROJECT_SOURCE_DIR}/packaging"
  TARVO_FAKE_OPENER_DIR="${CMAKE_CURRENT_LIST_DIR}/../support/fake-opener")
add_executable(tarvo-studio-sim ${CMAKE_CURRENT_LIST_DIR}/../support/sim/TarvoStudioSim.cpp)
target_link_libraries(tarvo-studio-sim PRIVATE tarvo_sim_scenes)
tarvo_own_exit(tarvo-studio-sim)

# The walks that find every screen by pressing what it shows, a scene in each language per test
# case: one program, which ctest runs in parts (one or two scenes each) side by side.
tarvo_add_test(shell_walk_tests LABEL shell UI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/SurfaceWalkTest.cpp
  LIBS tarvo_shell_fixture tarvo_sim_scenes)
# The walk's own checks (SurfaceWalkChecks, SurfaceWalkWaits) run with the first part.
set_property(TEST shell_walk_tests APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=*kivo480_dialon*:*first_run*:SurfaceWalk*")
foreach(part kivo480_parlon3 kivo470_parlon2 update_dialon account failing_refused failing_timed_out devices_page past_device
    ends_on_dialon ends_on_parlon3 ends_on_firmware ends_on_signed_in ends_on_devices ends_on_pairing
    ends_on_language_pack)
  add_test(NAME shell_walk_${part}_tests COMMAND shell_walk_tests --gtest_filter=*${part}*)
  set_tests_properties(shell_walk_${part}_tests PROPERTIES LABELS "shell" TIMEOUT ${TARVO_TEST_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()
# The window in each of the application's languages: Qt's own texts, whole texts on every screen
# and every sheet, the devices page's tiles at the smallest width.
tarvo_add_test(shell_language_tests LABEL shell UI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/LanguageTextsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/SheetFitTest.cpp
  LIBS tarvo_shell_fixture tarvo_sim_scenes)
set_property(TEST shell_language_tests APPEND PROPERTY ENVIRONMENT "TARVO_SHELL_SHOTS_DIR=${CMAKE_BINARY_DIR}/tests/shell-shots")
# The sheets' part runs as a test of its own beside the rest.
set_property(TEST shell_language_tests APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-Sheets/*")
add_test(NAME shell_language_sheets_tests COMMAND shell_language_tests --gtest_filter=Sheets/*)
set_tests_properties(shell_language_sheets_tests PROPERTIES LABELS "shell" TIMEOUT ${TARVO_TEST_TIMEOUT}
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARVO_SHELL_SHOTS_DIR=${CMAKE_BINARY_DIR}/tests/shell-shots")
