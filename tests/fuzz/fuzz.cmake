# libFuzzer targets (TARVO_FUZZ=ON, clang only): the receive path, the upgrade engine, the backend's
# JSON, stored values, string tables and zip extraction. Built and run by scripts/fuzz.sh; not part
# of ./test.sh. Every target links the code under test built with -fsanitize=fuzzer-no-link.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TARVO_FUZZ needs clang (for example CXX=clang++-16)")
endif()
set(_fz ${CMAKE_CURRENT_LIST_DIR})
add_library(tarvo_fuzz_environment STATIC ${_fz}/FuzzEnvironment.cpp)
target_link_libraries(tarvo_fuzz_environment PUBLIC tarvo_testsupport)
foreach(_target IN ITEMS ReceivePath UpgradeEngine BackendJson StoredValues StringTables ZipExtraction)
  add_executable(fuzz_${_target} ${_fz}/${_target}Fuzzer.cpp)
  target_link_libraries(fuzz_${_target} PRIVATE tarvo_fuzz_environment)
  target_link_options(fuzz_${_target} PRIVATE -fsanitize=fuzzer)
endforeach()
