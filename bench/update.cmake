# Host cost of the upgrade engine serving a firmware image.
tarvo_add_bench(gaia_engine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/GaiaEngineBench.cpp)

# ---- Update orchestration (update_flow; kept by its own developer) ----
tarvo_add_bench(update_flow_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateFlowBench.cpp)
