# Device home and settings screens.
target_sources(tarvo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Device/DeviceViewController.cpp
)
