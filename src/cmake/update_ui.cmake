# Update screens and the application self-update.
target_sources(tarvo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Updates/UpdatesController.cpp
)
