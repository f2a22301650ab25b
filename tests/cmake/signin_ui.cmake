# Tests of this area (tarvo_add_test) and the fixtures it adds to tarvo_testsupport.
# Sign-in screens: the fake backend's sign-in scenarios, then the count-down on the fake clock, the
# frame and controls, and the screens driven end to end against the fake backend.
target_sources(tarvo_testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support/FakeBackendSignIn.cpp)

set(_st ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate)
tarvo_add_test(signin_ui_tests LABEL signin-ui UI SOURCES
  ${_st}/SignInTestSupport.cpp
  ${_st}/Model/CountdownServiceTest.cpp
  ${_st}/View/UserAuthenticationTest.cpp
  ${_st}/View/SignInControlsTest.cpp
  ${_st}/PasswordSignInTest.cpp
  ${_st}/SignUpTest.cpp
  ${_st}/CodeSignInTest.cpp
  ${_st}/SignInScreenshotsTest.cpp
)
# The screens' pictures land in the build folder for review.
target_compile_definitions(signin_ui_tests PRIVATE TARVO_SIGNIN_SHOTS_DIR="${CMAKE_BINARY_DIR}/tests/signin-shots")
