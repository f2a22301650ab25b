# Device link: USB HID discovery, framing, command queue and codecs.

# The USB IDs of the dongles. The defaults are the development boards' IDs; a product build sets
# the maker's assigned IDs, e.g. -DTARVO_USB_VENDOR_ID=0x1234.
set(TARVO_USB_VENDOR_ID "0x3652" CACHE STRING "USB vendor ID of the Kivo dongles (hexadecimal with 0x)")
set(TARVO_PID_KIVO470A "0x4701" CACHE STRING "USB product ID of the Kivo470A dongle")
set(TARVO_PID_KIVO470C "0x4702" CACHE STRING "USB product ID of the Kivo470C dongle")
set(TARVO_PID_KIVO480A "0x4801" CACHE STRING "USB product ID of the Kivo480A dongle")
set(TARVO_PID_KIVO480C "0x4802" CACHE STRING "USB product ID of the Kivo480C dongle")

configure_file(${CMAKE_CURRENT_LIST_DIR}/../Platform/Hid/HidConfig.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/Platform/Hid/HidConfig.h @ONLY)

# udev matches idVendor and idProduct as four lower-case hexadecimal digits.
function(tarvo_udev_hex out value)
  string(REGEX REPLACE "^0[xX]" "" _hex "${value}")
  string(TOLOWER "${_hex}" _hex)
  string(LENGTH "${_hex}" _len)
  while(_len LESS 4)
    set(_hex "0${_hex}")
    string(LENGTH "${_hex}" _len)
  endwhile()
  set(${out} "${_hex}" PARENT_SCOPE)
endfunction()
tarvo_udev_hex(TARVO_UDEV_VENDOR "${TARVO_USB_VENDOR_ID}")
# One line per dongle model: the hidraw nodes of these four products only, not every device of the
# vendor and not the raw USB nodes.
set(TARVO_UDEV_RULES "")
# The same products for the AppStream metainfo: kernel modaliases write the IDs in upper case.
string(TOUPPER "${TARVO_UDEV_VENDOR}" _vendor_upper)
set(TARVO_APPSTREAM_MODALIASES "")
foreach(_pid IN ITEMS ${TARVO_PID_KIVO470A} ${TARVO_PID_KIVO470C} ${TARVO_PID_KIVO480A} ${TARVO_PID_KIVO480C})
  tarvo_udev_hex(_product "${_pid}")
  string(APPEND TARVO_UDEV_RULES
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"${TARVO_UDEV_VENDOR}\", ATTRS{idProduct}==\"${_product}\", TAG+=\"uaccess\"\n")
  string(TOUPPER "${_product}" _product_upper)
  string(APPEND TARVO_APPSTREAM_MODALIASES "    <modalias>usb:v${_vendor_upper}p${_product_upper}d*</modalias>\n")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/../../packaging/udev/70-tarvo-dongles.rules.in
               ${PROJECT_BINARY_DIR}/packaging/70-tarvo-dongles.rules @ONLY)

set(_link ${CMAKE_CURRENT_LIST_DIR}/../DeviceCenter)
target_sources(tarvo_core PRIVATE
  ${_link}/Extension/DataExtension.cpp
  ${_link}/Extension/StringExtension.cpp
  ${_link}/TarvoData/Crc16.cpp
  ${_link}/TarvoData/LinkData.cpp
  ${_link}/TarvoData/TransPortData.cpp
  ${_link}/TarvoData/TLVData.cpp
  ${_link}/TarvoData/LegacyData.cpp
  ${_link}/TarvoData/PackageData.cpp
  ${_link}/TarvoData/GaiaPackageData.cpp
  ${_link}/TarvoData/StringField.cpp
  ${_link}/TarvoData/GenericStruct.cpp
  ${_link}/TarvoProtocol/TagTables.cpp
  ${_link}/TarvoProtocol/SettingEnumerations.cpp
  ${_link}/TarvoProtocol/OtaDataSink.cpp
  ${_link}/TarvoProtocol/PackageDataReceiver.cpp
  ${_link}/TarvoProtocol/MZKHistoryPairDataReceiver.cpp
  ${_link}/TarvoProtocol/PackageHandle.cpp
  ${_link}/TarvoProtocol/PayloadTrace.cpp
  ${_link}/Command/Command.cpp
  ${_link}/Command/CommandManager.cpp
  ${_link}/Command/TLVCommand.cpp
  ${_link}/Command/LegacyCommand.cpp
  ${_link}/Command/GaiaCommand.cpp
  ${_link}/Command/DfuCommand.cpp
  ${_link}/Dongle/Dongle.cpp
  ${_link}/Dongle/DongleManager.cpp
  ${_link}/DeviceShutdown.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/Hid/HidDeviceInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/Hid/HidapiBackend.cpp
)
target_link_libraries(tarvo_core PRIVATE PkgConfig::HIDAPI PkgConfig::UDEV)
