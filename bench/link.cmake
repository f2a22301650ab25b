# Device link: the receive path per 512-byte report and the send path per command.
tarvo_add_bench(link_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/LinkBench.cpp)
