# Tests of the shared services (label "shared").
tarvo_add_test(shared_tests LABEL shared SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/DispatchTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/NotificationCenterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/ZipArchiveTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/UserDefaultsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/PrivateDBus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/LoggerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/RunLogTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/PrintedOutputTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/RunLogThreadExit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/LogRedactionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/AirNamesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Config/ConfigTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/LanguageTypeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/GlobalVarTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/Helper/RetryHelperTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/Helper/DebouncerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/Helper/ThrottlerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/Helper/AsyncHelperTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/Manager/LogManagerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/StringsFileParserTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ZQTimerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/NotificationManagerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/NetworkMonitorTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/SleepManagerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/StringLocalizableTest.cpp
  LIBS Qt6::DBus PkgConfig::LIBZIP
)
# What this build was configured with, to compare with what the application reads back.
target_compile_definitions(shared_tests PRIVATE
  TARVO_CONFIGURED_RELEASE_MODE="${TARVO_RELEASE_MODE}" TARVO_CONFIGURED_SERVER_TYPE="${TARVO_SERVER_TYPE}")
