# Device model tests (label model): pure codecs and orders, then end to end on the simulated hardware.
target_sources(tarvo_testsupport PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../support/SimHeadsetJWNKTQ.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/SimHeadsetMZK.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/SimHeadsetLink.cpp
)
set(_mt ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter)
tarvo_add_test(model_tests LABEL model SOURCES
  ${_mt}/Models/HistoryPairDeviceTest.cpp
  ${_mt}/Models/SppConnectItemTest.cpp
  ${_mt}/Device/DeviceCacheTest.cpp
  ${_mt}/Device/DeviceProtocolTest.cpp
  ${_mt}/Headset/JWNKTQReplyCodecTest.cpp
  ${_mt}/Headset/MZKReplyCodecTest.cpp
  ${_mt}/Headset/HeadsetTest.cpp
  ${_mt}/Headset/Headset_JWNKTQTest.cpp
  ${_mt}/Headset/Headset_MZKTest.cpp
  ${_mt}/Dongle/DongleReplyCodecTest.cpp
  ${_mt}/Dongle/Dongle480Test.cpp
)
target_include_directories(model_tests PRIVATE ${_mt})
