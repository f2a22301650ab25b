# Device link tests (label link): codecs and frames as table tests, then end to end on SimHidBackend.
target_sources(tarvo_testsupport PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../support/SimDongle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/SimHidBackend.cpp
)
set(_lt ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter)
tarvo_add_test(link_tests LABEL link SOURCES
  ${_lt}/Extension/DataExtensionTest.cpp
  ${_lt}/TarvoData/LinkFrameTest.cpp
  ${_lt}/TarvoData/GenericStructTest.cpp
  ${_lt}/TarvoProtocol/TagTablesTest.cpp
  ${_lt}/TarvoProtocol/PackageHandleTest.cpp
  ${_lt}/TarvoProtocol/PayloadTraceTest.cpp
  ${_lt}/TarvoProtocol/ReassemblyTest.cpp
  ${_lt}/TarvoProtocol/DecoderFuzzTest.cpp
  ${_lt}/Command/CommandTest.cpp
  ${_lt}/Command/CommandKindsTest.cpp
  ${_lt}/Command/CommandManagerTest.cpp
  ${_lt}/Dongle/DongleManagerTest.cpp
  ${_lt}/Dongle/DongleTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/Hid/HidapiBackendTest.cpp
)

# The fuzz targets: libFuzzer targets in a clang build configured with -DTARVO_FUZZ=ON
# (scripts/fuzz.sh), replays of their seed corpora otherwise.
include(${CMAKE_CURRENT_LIST_DIR}/../fuzz/fuzz.cmake)
