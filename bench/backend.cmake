# The backend client: how long the main thread is kept from its events while large replies arrive.
tarvo_add_bench(backend_reply_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/BackendReplyBench.cpp)
