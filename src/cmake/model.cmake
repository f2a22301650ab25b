# Device model (subsystem 3): dongle and headset models, device face, history, cache.
target_sources(tarvo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Headset/HeadsetType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Headset/Headset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Headset/Headset_JWNKTQ.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Headset/Headset_MZK.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Headset/JWNKTQReplyCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Headset/MZKReplyCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/DeviceType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/DeviceProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/DeviceCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/DeviceHistoryRefresh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/DeviceListDiff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Models/HistoryPairDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Models/SppConnectItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Dongle/DongleReplyCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Dongle/DongleDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Dongle/Dongle470.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Dongle/Dongle480.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Dongle/DongleModels.cpp
)
