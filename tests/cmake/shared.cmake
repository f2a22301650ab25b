tarvo_add_test(shared_tests LABEL shared SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/DispatchTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/NotificationCenterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Stability/LoggerTest.cpp
)
