# Pairing screens.
set(_pairing ${CMAKE_CURRENT_LIST_DIR}/../Controller/Pairing)
target_sources(tarvo_ui PRIVATE
  ${_pairing}/NewPairingController.cpp
  ${_pairing}/NewPairingDeviceCell.cpp
  ${_pairing}/PairedDeviceListCell.cpp
  ${_pairing}/PairingOperation.cpp
  ${_pairing}/PairingPicture.cpp
  ${_pairing}/PairingPopover.cpp
  ${_pairing}/PairingSheet.cpp
  ${_pairing}/Alert/ConnectSecondDeviceAlert.cpp
  ${_pairing}/Alert/ConnectSppErrorAlert.cpp
  ${_pairing}/Alert/HeadsetDeleteDeviceTipView.cpp
  ${_pairing}/Alert/MultipointPairingAlert.cpp
  ${_pairing}/Alert/NotSuppotedTextController.cpp
  ${_pairing}/View/FoundDevicesModel.cpp
  ${_pairing}/View/HistoryListModel.cpp
  ${_pairing}/View/SearchView.cpp
  ${_pairing}/View/SearchViewCell.cpp
)

# The pairing screens' pictures.
set(TARVO_PAIRING_IMAGES
  pairing_delete device_question_mark select_c_n_icon no_bluetooth forbidden_in_call
  pairing_img_multipoint pairing_img_multipoint_ktq Parlon3_name2)
list(TRANSFORM TARVO_PAIRING_IMAGES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../../resources/images/")
list(TRANSFORM TARVO_PAIRING_IMAGES APPEND ".svg")
qt_add_resources(tarvo_ui "pairing_ui_images"
  PREFIX "/images"
  BASE "${CMAKE_CURRENT_LIST_DIR}/../../resources/images"
  FILES ${TARVO_PAIRING_IMAGES})
