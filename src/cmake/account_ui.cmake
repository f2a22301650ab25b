# Account centre.
set(_account_dir ${CMAKE_CURRENT_LIST_DIR}/../Controller/Account)
target_sources(tarvo_ui PRIVATE
  ${_account_dir}/AccountViewController.cpp
  ${_account_dir}/AccountSheets.cpp
  ${_account_dir}/FeedbackSending.cpp
  ${_account_dir}/LogoutView.cpp
  ${_account_dir}/Model/AccountRules.cpp
  ${_account_dir}/Model/SerialNumber.cpp
  ${_account_dir}/View/AccountStyle.cpp
  ${_account_dir}/View/ConfirmSheetView.cpp
  ${_account_dir}/View/DeleteAccountView.cpp
  ${_account_dir}/View/EditUserInfoView.cpp
  ${_account_dir}/View/FeedbackProductView.cpp
  ${_account_dir}/View/FeedbackProductViewItem.cpp
  ${_account_dir}/View/FeedbackSucceedView.cpp
  ${_account_dir}/View/FeedbackView.cpp
  ${_account_dir}/View/OtherView.cpp
  ${_account_dir}/View/RegionSelectView.cpp
  ${_account_dir}/View/RegisterCellView.cpp
  ${_account_dir}/View/RegisterListModel.cpp
  ${_account_dir}/View/RegisterListView.cpp
  ${_account_dir}/View/RegisterNoCellView.cpp
  ${_account_dir}/View/RegisterProductCellView.cpp
  ${_account_dir}/View/RegisterProductListModel.cpp
  ${_account_dir}/View/RegisterProductView.cpp
  ${_account_dir}/View/UserInfoView.cpp
)

# The province and city lists, one per language: simplified Chinese, traditional Chinese, English.
qt_add_resources(tarvo_ui "account_provinces"
  PREFIX "/"
  BASE "${CMAKE_CURRENT_LIST_DIR}/../../resources"
  FILES
    "${CMAKE_CURRENT_LIST_DIR}/../../resources/Province.json"
    "${CMAKE_CURRENT_LIST_DIR}/../../resources/Province_t.json"
    "${CMAKE_CURRENT_LIST_DIR}/../../resources/Province_en.json")

# The account centre's pictures (the device pictures come with the devices page).
set(_account_images
  account_feedback account_survey account_support register_delete
  log_check_selected check_normal
  "DIALON" "PARLON2 PLUS" "PARLON2" "KIVO480 USB-A" "KIVO480 USB-C" "KIVO470 USB-A" "KIVO470 USB-C" "None"
  "DIALON_title" "PARLON2 PLUS_title" "PARLON2_title" "KIVO480 USB-A_title" "KIVO480 USB-C_title"
  "KIVO470 USB-A_title" "KIVO470 USB-C_title" "None_title")
list(TRANSFORM _account_images PREPEND "${CMAKE_CURRENT_LIST_DIR}/../../resources/images/")
list(TRANSFORM _account_images APPEND ".svg")
qt_add_resources(tarvo_ui "account_ui_images"
  PREFIX "/images"
  BASE "${CMAKE_CURRENT_LIST_DIR}/../../resources/images"
  FILES ${_account_images})
