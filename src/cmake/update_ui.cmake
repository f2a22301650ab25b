# Update screens and the application self-update.
set(TARVO_SELF_UPDATE_OS "1" CACHE STRING "Platform code the application's release record is asked for (\"os\")")
configure_file(${CMAKE_CURRENT_LIST_DIR}/../Manager/SelfUpdateConfig.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/Manager/SelfUpdateConfig.h @ONLY)

# The self-update and the archive unpacker link no widgets.
target_sources(tarvo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/SoftwareUpdateManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/Unzipper.cpp
)

set(_updates ${CMAKE_CURRENT_LIST_DIR}/../Controller/Updates)
target_sources(tarvo_ui PRIVATE
  ${_updates}/UpdatesController.cpp
)
