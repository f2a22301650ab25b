# Device home and settings screens.
set(_dui ${CMAKE_CURRENT_LIST_DIR}/../Controller/Device)
target_sources(tarvo_ui PRIVATE
  ${_dui}/DeviceViewController.cpp
  ${_dui}/DeviceDetailViewController.cpp
  ${_dui}/View/UpdateView.cpp
  ${_dui}/View/DeviceTile.cpp
  ${_dui}/View/HeadsetItem.cpp
  ${_dui}/View/DongleItem.cpp
  ${_dui}/View/PanelSupport.cpp
  ${_dui}/View/EQModeView.cpp
  ${_dui}/View/Kivo480SettingsView.cpp
  ${_dui}/View/Parl3SettingsView.cpp
  ${_dui}/View/Parl2SettingsView.cpp
  ${_dui}/View/DialonSettingsView.cpp
  ${_dui}/View/DialonChangeLanguageView.cpp
)

# The device pictures, the model-name pictures, the update badge and the settings page's pictures.
set(TARVO_DEVICE_UI_IMAGES
  device_img_dlon device_img_parl2 Kivo470A Kivo470C Kivo480A Kivo480C
  KIVO480_name KIVO470_name Dialon_name Parlon3_name Parlon2_name
  update_badge eq_mode_select eq_mode_default icon_alert_reset
  EQ_standard_selected EQ_standard_normal EQ_vocal_booster_selected EQ_vocal_booster_normal
  EQ_standard_icon EQ_vocal_booster_icon)
list(TRANSFORM TARVO_DEVICE_UI_IMAGES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../../resources/images/")
list(TRANSFORM TARVO_DEVICE_UI_IMAGES APPEND ".svg")
qt_add_resources(tarvo_ui "device_ui_images"
  PREFIX "/images"
  BASE "${CMAKE_CURRENT_LIST_DIR}/../../resources/images"
  FILES ${TARVO_DEVICE_UI_IMAGES})
