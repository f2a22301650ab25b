# Sign-in screens: the frame, the state button, the resend count-down and the four sign-in popups.
target_sources(tarvo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/WallClock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate/Model/CountdownService.cpp
)
set(_signin ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate)
target_sources(tarvo_ui PRIVATE
  ${_signin}/View/UserAuthenticationError.cpp
  ${_signin}/View/UserAuthentication.cpp
  ${_signin}/View/AuthEntureButton.cpp
  ${_signin}/View/SignInViews.cpp
  ${_signin}/View/PasswordSecureTextField.cpp
  ${_signin}/View/LockScreenView.cpp
  ${_signin}/View/AgreementView.cpp
  ${_signin}/LoginViewController.cpp
  ${_signin}/VerifyAccountViewController.cpp
  ${_signin}/RegisterViewController.cpp
  ${_signin}/LoginForCodeViewController.cpp
  ${_signin}/InputTestViewController.cpp
)

# The sign-in screens' pictures.
set(TARVO_SIGNIN_IMAGES clostIcon radio_default radio_select agreement_tip password_no password_yes login_lock)
list(TRANSFORM TARVO_SIGNIN_IMAGES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../../resources/images/")
list(TRANSFORM TARVO_SIGNIN_IMAGES APPEND ".svg")
qt_add_resources(tarvo_ui "signin_ui_images"
  PREFIX "/images"
  BASE "${CMAKE_CURRENT_LIST_DIR}/../../resources/images"
  FILES ${TARVO_SIGNIN_IMAGES})
