# Sign-in screens.
target_sources(tarvo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate/LoginViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate/VerifyAccountViewController.cpp
)
