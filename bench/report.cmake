# The four report writers on a full event log (5,455 records and the header row).
add_executable(ReportBench ${CMAKE_CURRENT_SOURCE_DIR}/ReportBench.cpp)
target_link_libraries(ReportBench PRIVATE keydec_report benchmark::benchmark_main)
