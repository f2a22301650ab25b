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

