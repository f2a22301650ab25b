# Tests of this area (tarvo_add_test) and the fixtures it adds to tarvo_testsupport.
tarvo_add_test(update_ui_core_tests LABEL update-ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Manager/SoftwareUpdateManagerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/UnzipperTest.cpp
  LIBS PkgConfig::LIBZIP
)
