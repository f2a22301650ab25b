target_sources(tarvo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Config/Config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/LanguageType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/OVRegionModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/GlobalVar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Extensions/StringLocalizable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Components/NotificationManager.cpp
)
