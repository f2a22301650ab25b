# Shared services: logger and run log, build configuration, language and string tables, region,
# timing helpers, notifications, network monitor, log archive, sleep inhibition.
set(TARVO_GEOIP_PRIMARY_URL "http://ip-api.com" CACHE STRING
  "First geo-IP service asked at the first start (plain HTTP, GET <url>/json; reads \"countryCode\" or \"country\"; empty: not asked)")
set(TARVO_GEOIP_SECONDARY_URL "http://ipinfo.io" CACHE STRING
  "Second geo-IP service, asked when the first gives no country (empty: not asked)")
configure_file(${CMAKE_CURRENT_LIST_DIR}/../Config/GeoIpConfig.h.in ${CMAKE_CURRENT_BINARY_DIR}/Config/GeoIpConfig.h @ONLY)

target_sources(tarvo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Config/Config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/RunLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/PrintedOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/RunLogWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/StartedPrograms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/CrashPath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/ConsoleLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/LanguageType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/OVRegionModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/GlobalVar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/Helper/RetryHelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/Manager/LogManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/StringLocalizable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/Typography.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/StringsFileParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/Languageable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/NotificationManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/NetworkMonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/SleepManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ZQTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ZQCountDownTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/DBusBuses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/DesktopNotifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/SleepInhibitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/LoadedLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/ZipArchive.cpp
)
# libzip is loaded when an archive is first packed or read (Platform/ZipArchive.cpp), not linked:
# only its headers are used here.
target_link_libraries(tarvo_core PRIVATE Qt6::DBus ${CMAKE_DL_LIBS})
target_include_directories(tarvo_core PRIVATE ${LIBZIP_INCLUDE_DIRS})

# String tables and the region list, compiled in. With a static tarvo_core, Qt puts them in an
# object library that every executable linking tarvo_core receives.
set(_tarvo_lang_keys en zh-Hans zh-HK fr de es ja ko)
set(_tarvo_shared_resources ${CMAKE_CURRENT_LIST_DIR}/../../resources/region.json)
# Every table file of a language folder is taken in: Localizable.strings and the areas' own tables.
foreach(key IN LISTS _tarvo_lang_keys)
  file(GLOB _tarvo_lang_tables CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../../resources/i18n/${key}.lproj/*.strings)
  list(APPEND _tarvo_shared_resources ${_tarvo_lang_tables})
endforeach()
qt_add_resources(tarvo_core tarvo_shared_resources
  PREFIX "/"
  BASE ${CMAKE_CURRENT_LIST_DIR}/../../resources
  FILES ${_tarvo_shared_resources})
