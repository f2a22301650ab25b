add_executable(tarvo-studio ${CMAKE_CURRENT_LIST_DIR}/../main.cpp)
target_link_libraries(tarvo-studio PRIVATE tarvo_ui)
