# Tests of this area (tarvo_add_test) and the fixtures it adds to tarvo_testsupport.
set(_pt ${CMAKE_CURRENT_LIST_DIR}/..)
tarvo_add_test(pairing_ui_tests LABEL pairing-ui UI SOURCES
  ${_pt}/Controller/Pairing/NewPairingControllerTest.cpp
  ${_pt}/Controller/Pairing/PairingOperationTest.cpp
  ${_pt}/Controller/Pairing/SearchViewTest.cpp
  ${_pt}/Controller/Pairing/ConnectSecondDeviceAlertTest.cpp
  ${_pt}/DeviceCenter/Dongle/DongleListenersTest.cpp
  ${_pt}/Controller/Pairing/PairingWindowTest.cpp
  ${_pt}/Controller/Pairing/PairingRowChangesTest.cpp
  ${_pt}/Controller/Pairing/PairingListsReadTest.cpp
  LIBS tarvo_shell_fixture
)
target_include_directories(pairing_ui_tests PRIVATE ${_pt} ${_pt}/DeviceCenter)
# The screenshots land in the build folder for review.
target_compile_definitions(pairing_ui_tests PRIVATE TARVO_PAIRING_SHOTS_DIR="${CMAKE_BINARY_DIR}/tests/pairing-shots")
