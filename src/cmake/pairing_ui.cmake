# Pairing screens.
target_sources(tarvo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Controller/Pairing/NewPairingController.cpp
)
