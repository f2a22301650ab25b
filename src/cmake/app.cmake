# An executable of the application: its exit() runs the process's end in order before the C
# library's exit() destroys anything, for calls from every library too (exported for them).
function(tarvo_own_exit target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/Platform/ProcessExit.cpp)
  target_link_options(${target} PRIVATE LINKER:--export-dynamic-symbol=exit)
endfunction()

add_executable(tarvo-studio ${CMAKE_CURRENT_LIST_DIR}/../main.cpp)
target_link_libraries(tarvo-studio PRIVATE tarvo_ui)
tarvo_own_exit(tarvo-studio)
