# The Account page with the longest product list one reply can bring, against the same page with 10.
tarvo_add_bench(account_page_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/AccountPageBench.cpp LIBS tarvo_ui)
