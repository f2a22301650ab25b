# Backend client: the fake backend and the in-memory keyring (shared fixtures), and the tests.
target_sources(tarvo_testsupport PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../support/FakeBackend.h
  ${CMAKE_CURRENT_LIST_DIR}/../support/FakeBackend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/LogMarkers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/InMemorySecretStore.cpp
)
target_link_libraries(tarvo_testsupport PUBLIC Qt6::HttpServer)

tarvo_add_test(backend_tests LABEL backend SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Network/BackendTestEnvironment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Network/EnvelopeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Network/NetworkErrorTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Network/RouteTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Network/NetworkManagerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Network/FakeBackendTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Platform/KeychainSecretStoreTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate/Model/UserTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate/Model/UserStoreTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/AccountAuthenticate/Model/StringValidationTest.cpp
)
