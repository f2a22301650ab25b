# Sources of this area are added to tarvo_core or tarvo_ui here.
target_sources(tarvo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../AppStyle/NSColor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AppStyle/NSFont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AppStyle/ButtonLook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AppStyle/KeyboardFocusRing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AppStyle/KeyboardUse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/NSImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/NSScrollView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/ImageAssets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/TextMeasure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/TAHelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/LocalizedKey.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/ViewAccessibility.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/ViewPopup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/ViewControllerPopup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/TabOrder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/RefusingButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/ArrowKeyList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/ButtonPopover.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/NetworkStatusHandling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/View/MaskView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/View/ParentCover.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/View/SheetKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/View/NoticeKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/View/InputAwareApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/View/TarvoView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/View/WindowButtons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ViewController/CustomLoadingViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ViewController/CustomAlertViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ViewController/CustomTipsViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ViewController/PicTextAlertController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ViewController/WindowSheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ViewController/PlainViewControllerPopup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/HoverButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/HoverRecheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ClockAnimation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/RowPlace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/RecordListView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/HandCursorButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/StateButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ConnectButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/MacToggle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/QVMFlatButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/UnderlineTextArrowButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/LoadingButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ActivityIndicator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/AnimatedImageView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/PairingBlankView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/HUD.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/PopoverTipView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/CursorTextView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ClickableTextView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/AlertViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/NetworkAlertWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/AlertManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/BatteryLevelView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ProgressView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/NoDevicesView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ThinLineBorderView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/LinkedDatePicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ImageCollectionItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/ImageFileDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/GQImagePickerView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../View/NetworkErrorView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate/View/TextInputView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/QtTranslations.cpp
)

# The controls' pictures. On a static library Qt builds them into an object library that every
# target linking tarvo_ui takes in, so they also reach the executables.
set(TARVO_UI_IMAGES
  area_arrow arrow_down arrow_down_disabled arrow_left arrow_right banner_close charging delete_img_icon icon_empty_battery
  icon_full_battery icon_low_battery no_device select_img_add_icon select_img_default_button
  spinner_0 spinner_1 spinner_2 spinner_3 spinner_4 spinner_5 spinner_6 spinner_7
  update_exclamation update_success)
list(TRANSFORM TARVO_UI_IMAGES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../../resources/images/")
list(TRANSFORM TARVO_UI_IMAGES APPEND ".svg")
qt_add_resources(tarvo_ui "tarvo_ui_images"
  PREFIX "/images"
  BASE "${CMAKE_CURRENT_LIST_DIR}/../../resources/images"
  FILES ${TARVO_UI_IMAGES})
