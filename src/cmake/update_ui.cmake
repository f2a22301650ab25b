# Update screens and the application self-update.
set(TARVO_SELF_UPDATE_OS "1" CACHE STRING "Platform code the application's release record is asked for (\"os\")")
# The maker's public key that a downloaded application package must be signed with. The placeholder
# holds no key, so a build that was not told the key installs no package.
set(TARVO_PACKAGE_SIGNING_KEY "${PROJECT_SOURCE_DIR}/packaging/signing-key.asc" CACHE FILEPATH
    "ASCII-armoured OpenPGP public key that signs the application's Debian packages (_gpgorigin)")
file(READ "${TARVO_PACKAGE_SIGNING_KEY}" TARVO_PACKAGE_SIGNING_KEY_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TARVO_PACKAGE_SIGNING_KEY}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/../Manager/SelfUpdateConfig.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/Manager/SelfUpdateConfig.h @ONLY)

# The self-update and the archive unpacker link no widgets.
target_sources(tarvo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/SoftwareUpdateManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/DebianPackageSignature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/Unzipper.cpp
)
# GPGME is loaded when a package is first checked (Platform/DebianPackageSignature.cpp), not linked:
# only its headers are used here.
target_include_directories(tarvo_core PRIVATE ${GPGME_INCLUDE_DIRS})

set(_updates ${CMAKE_CURRENT_LIST_DIR}/../Controller/Updates)
target_sources(tarvo_ui PRIVATE
  ${_updates}/UpdatesController.cpp
  ${_updates}/UpdatesDeviceCell.cpp
  ${_updates}/UpdateVersionText.cpp
  ${_updates}/UpdateStartFlow.cpp
  ${_updates}/UpdateScreens.cpp
  ${_updates}/AlertView/UpdateSheet.cpp
  ${_updates}/AlertView/UpdateReleaseNotesAlert.cpp
  ${_updates}/AlertView/UpdateConfirmAlert.cpp
  ${_updates}/AlertView/UpdateBetaView.cpp
  ${_updates}/AlertView/UpdateProgressSheet.cpp
  ${_updates}/AlertView/NewUpdateProgressAlertView.cpp
  ${_updates}/AlertView/LanguageUpdateProgressAlertView.cpp
  ${_updates}/AlertView/SoftwareUpdateProgressAlertView.cpp
)

set(TARVO_UPDATE_UI_IMAGES device_tick succeed)
list(TRANSFORM TARVO_UPDATE_UI_IMAGES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../../resources/images/")
list(TRANSFORM TARVO_UPDATE_UI_IMAGES APPEND ".svg")
qt_add_resources(tarvo_ui "update_ui_images"
  PREFIX "/images"
  BASE "${CMAKE_CURRENT_LIST_DIR}/../../resources/images"
  FILES ${TARVO_UPDATE_UI_IMAGES})
