# Tests of this area (tarvo_add_test) and the fixtures it adds to tarvo_testsupport.
tarvo_add_test(update_ui_core_tests LABEL update-ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/SoftwareUpdateManagerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/DebianPackageSignatureTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/SignedPackages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/UnzipperTest.cpp
  LIBS PkgConfig::LIBZIP
)
# Test packages are signed with the script the maker signs releases with.
target_compile_definitions(update_ui_core_tests PRIVATE TARVO_PACKAGING_DIR="${PROJECT_SOURCE_DIR}/packaging")
tarvo_add_test(update_ui_tests LABEL update-ui UI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Updates/UpdatesControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Updates/UpdateStartFlowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/SignedPackages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Updates/UpdateWindowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Updates/UpdateMinimiseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Updates/UpdateSheetFocusTest.cpp
  LIBS tarvo_shell_fixture
)
target_include_directories(update_ui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_definitions(update_ui_tests PRIVATE TARVO_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/update-ui"
                           TARVO_PACKAGING_DIR="${PROJECT_SOURCE_DIR}/packaging")

# The Debian package holds the application, the udev rule and the desktop files.
add_test(NAME update_ui_package_contents
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/../packaging/check_deb_contents.sh ${CMAKE_BINARY_DIR})
set_tests_properties(update_ui_package_contents PROPERTIES LABELS "update-ui" SKIP_RETURN_CODE 77 TIMEOUT ${TARVO_TEST_TIMEOUT})
# The Debian package passes lintian, desktop-file-validate and appstreamcli where they are installed.
add_test(NAME update_ui_package_lint
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/../packaging/lint_deb.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(update_ui_package_lint PROPERTIES LABELS "update-ui" SKIP_RETURN_CODE 77 TIMEOUT ${TARVO_TEST_TIMEOUT})
# The project builds as a subdirectory of another CMake project.
add_test(NAME update_ui_subproject_configure
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/../packaging/check_subproject.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(update_ui_subproject_configure PROPERTIES LABELS "update-ui" TIMEOUT ${TARVO_TEST_TIMEOUT})
# The package target of a build it refuses refuses before compiling anything.
add_test(NAME update_ui_package_refusal
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/../packaging/check_package_refusal.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(update_ui_package_refusal PROPERTIES LABELS "update-ui" TIMEOUT ${TARVO_TEST_TIMEOUT})
