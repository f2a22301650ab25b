# Start-up of the application shell against a bare Qt Widgets window, both measured here.
add_executable(bare-qt-window ${CMAKE_CURRENT_LIST_DIR}/BareQtWindow.cpp)
target_link_libraries(bare-qt-window PRIVATE Qt6::Widgets)
tarvo_add_bench(shell_startup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShellStartupBench.cpp)
add_dependencies(shell_startup_bench bare-qt-window tarvo-studio-sim)
target_compile_definitions(shell_startup_bench PRIVATE
  TARVO_SIM_PROGRAM="$<TARGET_FILE:tarvo-studio-sim>"
  TARVO_BARE_PROGRAM="$<TARGET_FILE:bare-qt-window>")

# The developer's log viewer on a long run log: opening and a search of a common term.
tarvo_add_bench(log_viewer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogViewerBench.cpp LIBS tarvo_ui Qt6::Test)
