# Tests of this area (tarvo_add_test) and the fixtures it adds to tarvo_testsupport.
tarvo_add_test(device_ui_tests LABEL device-ui UI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Device/DeviceViewControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Device/DeviceDetailTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Device/DeviceWindowTest.cpp
  LIBS tarvo_shell_fixture
)
# Screenshots of the device screens land in the build folder for review.
target_compile_definitions(device_ui_tests PRIVATE TARVO_DEVICE_UI_SHOTS="${CMAKE_BINARY_DIR}/tests/screenshots/device-ui")
