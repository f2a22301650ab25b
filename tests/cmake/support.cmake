target_sources(tarvo_testsupport PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../support/FakeScheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/TestUtil.cpp
)
