# Account centre.
target_sources(tarvo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Account/AccountViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Account/LogoutView.cpp
)
