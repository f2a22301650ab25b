# The fuzz targets: the receive path, the upgrade engine, the backend's JSON, stored values, string
# tables and zip extraction.
# - TARVO_FUZZ=ON (clang only): libFuzzer targets fuzz_<name>, built and run by scripts/fuzz.sh, not
#   part of ./test.sh. Every target links the code under test built with -fsanitize=fuzzer-no-link.
# - Otherwise: fuzz_replay_<name> runs the target on its seed corpus in the test build, and the test
#   of the same name checks that every input runs clean and nothing reaches standard output.
set(_fz ${CMAKE_CURRENT_LIST_DIR})
add_library(tarvo_fuzz_environment STATIC ${_fz}/FuzzEnvironment.cpp)
target_link_libraries(tarvo_fuzz_environment PUBLIC tarvo_testsupport)
set(_fuzz_targets ReceivePath UpgradeEngine BackendJson StoredValues StringTables ZipExtraction)
if(TARVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TARVO_FUZZ needs clang (for example CXX=clang++-16)")
  endif()
  foreach(_target IN LISTS _fuzz_targets)
    add_executable(fuzz_${_target} ${_fz}/${_target}Fuzzer.cpp)
    target_link_libraries(fuzz_${_target} PRIVATE tarvo_fuzz_environment)
    target_link_options(fuzz_${_target} PRIVATE -fsanitize=fuzzer)
  endforeach()
else()
  foreach(_target IN LISTS _fuzz_targets)
    add_executable(fuzz_replay_${_target} ${_fz}/${_target}Fuzzer.cpp ${_fz}/ReplayMain.cpp)
    target_link_libraries(fuzz_replay_${_target} PRIVATE tarvo_fuzz_environment)
    add_test(NAME fuzz_replay_${_target}
             COMMAND ${_fz}/replay_quiet.sh $<TARGET_FILE:fuzz_replay_${_target}> ${_fz}/corpus/${_target})
    set_tests_properties(fuzz_replay_${_target} PROPERTIES LABELS "fuzz" TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endif()
