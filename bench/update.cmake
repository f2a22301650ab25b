# Host cost of the upgrade engine serving a firmware image.
tarvo_add_bench(gaia_engine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/GaiaEngineBench.cpp)

