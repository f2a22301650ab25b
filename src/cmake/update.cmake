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

# ---- Update checks and orchestration (update_flow; kept by its own developer, please append above) ----
target_sources(tarvo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/UpdateInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/VersionCompare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/DeviceUpdateViewModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/DeviceUpdateProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/UpdateNotification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/UpdateCheckRequests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/Software.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/DeviceUpdateStorage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/HeadsetUpdate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/DongleUpdate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Device/Manager/Product.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Device/Manager/ProductManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/UpdateStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/UpgradeProgressController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/FirmwareDownloader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/TVOTAManager.cpp
)
