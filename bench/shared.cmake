# Benchmarks of the shared services.
tarvo_add_bench(logger_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggerBench.cpp)
tarvo_add_bench(printed_burst_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrintedBurstBench.cpp)
