target_sources(tarvo_testsupport PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../support/FakeScheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/TestAccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/TestUtil.cpp
)
# TestAccess reaches the D-Bus buses' addresses.
target_link_libraries(tarvo_testsupport PRIVATE Qt6::DBus)
