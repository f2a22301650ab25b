configure_file(${CMAKE_CURRENT_LIST_DIR}/../Config/BuildInfo.h.in ${CMAKE_CURRENT_BINARY_DIR}/Config/BuildInfo.h @ONLY)
target_sources(tarvo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/Dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/BoundedCompletion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/Scheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/UserDefaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/NotificationCenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/Paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/Syslog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/DisplayCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/Logger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/LogRedaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/AirNames.cpp
)
