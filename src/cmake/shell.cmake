# Application shell: start-up, window controller, main window, launch screen, settings, help and
# the developer tools.
target_sources(tarvo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/SingleInstance.cpp
)
target_sources(tarvo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/UrlOpener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/TrayHostWatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AppDelegate/AppDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AppDelegate/CommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AppDelegate/DarkAppearance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AppDelegate/TAWindowController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AppDelegate/TarvoApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/MainViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/MenuCellView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Main/ShellPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Launch/LaunchViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Settings/SettingViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Help/HelpViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Developer/DeveloperAlert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Developer/LogViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter/Developer/UpdateDebugManager.cpp
)
# The tray's arrival is heard on the session bus.
target_link_libraries(tarvo_ui PRIVATE Qt6::DBus)

# The shell's pictures: sidebar icons, the tray icon, the language logo and the logo animation.
set(TARVO_SHELL_IMAGES
  menubar languageLogo
  icon_device_select icon_device_default icon_pairing_select icon_pairing_default
  icon_update_select icon_update_default icon_set_select icon_set_default
  icon_help_select icon_help_default icon_account_default)
foreach(_frame RANGE 1 12)
  list(APPEND TARVO_SHELL_IMAGES "TARVO_LOGO_MG(${_frame})")
endforeach()
list(TRANSFORM TARVO_SHELL_IMAGES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../../resources/images/")
list(TRANSFORM TARVO_SHELL_IMAGES APPEND ".svg")
qt_add_resources(tarvo_ui "shell_images"
  PREFIX "/images"
  BASE "${CMAKE_CURRENT_LIST_DIR}/../../resources/images"
  FILES ${TARVO_SHELL_IMAGES})
# The application's own icon, the desktop entry's, as the picture "appIcon": the windows' icon and the
# About dialog's picture.
set(_tarvo_app_icon "${CMAKE_CURRENT_LIST_DIR}/../../packaging/desktop/${TARVO_BUNDLE_ID}.svg")
set_source_files_properties("${_tarvo_app_icon}" PROPERTIES QT_RESOURCE_ALIAS "appIcon.svg")
qt_add_resources(tarvo_ui "app_icon" PREFIX "/images" FILES "${_tarvo_app_icon}")

# The desktop entry, its icon and the AppStream metainfo; the application itself.
include(GNUInstallDirs)
# The executable is defined after this file is read.
cmake_language(DEFER CALL install TARGETS tarvo-studio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../../packaging/desktop/${TARVO_BUNDLE_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../../packaging/desktop/${TARVO_BUNDLE_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
set(TARVO_HOMEPAGE "https://www.tarvo.example/" CACHE STRING "The product's web site (metainfo and package)")
configure_file(${CMAKE_CURRENT_LIST_DIR}/../../packaging/desktop/com.tarvo.studio.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/packaging/${TARVO_BUNDLE_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${TARVO_BUNDLE_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
