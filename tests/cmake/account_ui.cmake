# Tests of this area (tarvo_add_test) and the fixtures it adds to tarvo_testsupport.
tarvo_add_test(account_ui_tests LABEL account-ui UI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Account/AccountRulesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Account/AccountViewsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Account/AccountPageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Account/AccountAutofillTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Account/AccountWindowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Account/PickerKeyboardTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Account/SessionEndWalkTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Account/SessionAnswersTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Account/LongProductListTest.cpp
  LIBS tarvo_shell_fixture
)
# Screenshots of the account centre land in the build folder for review.
target_compile_definitions(account_ui_tests PRIVATE TARVO_ACCOUNT_SHOTS_DIR="${CMAKE_BINARY_DIR}/tests/account-shots")
