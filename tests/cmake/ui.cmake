# Tests of this area (tarvo_add_test) and the fixtures it adds to tarvo_testsupport.
tarvo_add_test(ui_tests LABEL ui UI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../AppStyle/NSColorTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/TextMeasureTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/ViewPopupTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/ArrowKeyListTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/View/MaskViewFocusTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/View/NoticeKeysTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/LocalizationKeysTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ViewController/CustomAlertViewControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ViewController/CustomTipsViewControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ViewController/PlainViewControllerPopupTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate/View/TextInputViewTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/MacToggleTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/BatteryLevelViewTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ButtonsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ViewsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/PickersTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/GalleryTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/PointerEventsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ControlLifetimeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/NSImageTest.cpp
)
# The key walk reads the sources as written.
target_compile_definitions(ui_tests PRIVATE TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}/src")
# The gallery's pictures land in the build folder for review.
target_compile_definitions(ui_tests PRIVATE TARVO_GALLERY_DEFAULT_DIR="${CMAKE_BINARY_DIR}/tests/gallery")
set_property(TEST ui_tests APPEND PROPERTY ENVIRONMENT "TARVO_GALLERY_DIR=${CMAKE_BINARY_DIR}/tests/gallery")

# The keyboard and its ring with controls going away; its own program, as it puts the application-wide
# keyboard rules in place.
tarvo_add_test(keyboard_ring_tests LABEL ui UI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../AppStyle/KeyboardFocusRingTest.cpp
)
