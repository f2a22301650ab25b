# The upgrade engine's tests and the simulated upgrade target they run against.
target_sources(tarvo_testsupport PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../support/SimUpgradeTarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/SimUpgradeConnection.cpp
)
tarvo_add_test(update_engine_tests LABEL update SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/UpdateEnumsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/ByteOrderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/GaiaLoggerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/GaiaV2UpdaterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/GaiaV3UpdaterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/GaiaDfuUpdaterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/DataRequestTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/GaiaUpdateManagerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../GaiaOTA/GaiaNotificationsTest.cpp
)

# ---- Update checks and orchestration (update_flow; kept by its own developer, please append above) ----
target_sources(tarvo_testsupport PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../support/SimUpgradeBridge.cpp
)
tarvo_add_test(update_flow_tests LABEL update SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/UpdateInfoTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/UpdateNotificationTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/UpdateChecksTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Device/UpdateDeviceChecksTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/UpgradeProgressControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/FirmwareDownloaderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/TVOTAManagerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/TVOTAManagerDeviceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/TVOTAManagerHeadsetTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/TVOTAManagerFailureTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/TVOTAManagerLifecycleTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Device/ProductManagerTest.cpp
)
