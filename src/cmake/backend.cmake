# Backend client (subsystem 4): routes, request pipeline, envelopes and errors, and the signed-in
# user's store; the access token lives in the system keyring.

# The backend's addresses. Packagers set the real hosts; the defaults under the reserved ".invalid"
# domain never resolve, so a build that was not told its hosts cannot send anything anywhere.
set(TARVO_HOST_PROD_CN "api-cn.tarvo.invalid" CACHE STRING "Production host, mainland China (https, no port, no path)")
set(TARVO_HOST_PROD_AP "api-ap.tarvo.invalid" CACHE STRING "Production host, Asia-Pacific (https, no port, no path)")
set(TARVO_HOST_PROD_US "api-us.tarvo.invalid" CACHE STRING "Production host, Americas and the fallback (https, no port, no path)")
set(TARVO_HOST_PROD_EU "api-eu.tarvo.invalid" CACHE STRING "Production host, Europe, Middle East and South Africa (https, no port, no path)")
set(TARVO_HOST_PRE_CN "pre-cn.tarvo.invalid" CACHE STRING "Pre-release host, mainland China (https, port 28080, path /apis)")
set(TARVO_HOST_PRE_HK "pre-hk.tarvo.invalid" CACHE STRING "Pre-release host, Hong Kong, for every other region (https, port 8080, path /apis)")
set(TARVO_DEV_SERVER_ADDRESS "127.0.0.1" CACHE STRING "Development server's IPv4 address (http, port 29002, path /apis)")
configure_file(${CMAKE_CURRENT_LIST_DIR}/../Network/BackendHosts.h.in ${CMAKE_CURRENT_BINARY_DIR}/Network/BackendHosts.h @ONLY)

target_sources(tarvo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/SecretStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/KeychainSecretStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Network/APIError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Network/BackendConfiguration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Network/NetworkError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Network/NetworkManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Network/Route.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate/Model/StringValidation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate/Model/User.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate/Model/UserStore.cpp
)
target_link_libraries(tarvo_core PRIVATE Qt6Keychain::Qt6Keychain)
