# The firmware upgrade engine (GAIA v2, v3 and DFU).
target_sources(tarvo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/UpdateEnums.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/GaiaUpdateError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/UpdateState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/GaiaDeviceUpdaterProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/GaiaUpdateManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/GaiaDeviceUpdaterPluginNotification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/Base/UpgradeMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/Utils/Data+MD5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/Utils/String+MD5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/Logger/GaiaLogger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/V2/GaiaV2GATTPacket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/V2/GaiaV2Updater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/V3/GaiaV3GATTPacket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/V3/GaiaV3Updater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/DFU/GaiaDfuPacket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/DFU/GaiaDfuUpdater.cpp
)

