# Decoding benchmarks: a full image into both tables, and keydec events --json as a process.
add_executable(DecodeBench ${CMAKE_CURRENT_LIST_DIR}/DecodeBench.cpp)
target_link_libraries(DecodeBench PRIVATE keydec_summary keydec_eventlog keydec_cli
  benchmark::benchmark)

add_executable(KeydecEventsBench ${CMAKE_CURRENT_LIST_DIR}/KeydecEventsBench.cpp)
target_link_libraries(KeydecEventsBench PRIVATE keydec_image benchmark::benchmark)
target_compile_definitions(KeydecEventsBench PRIVATE KEYDEC_CLI="$<TARGET_FILE:keydec>")
add_dependencies(KeydecEventsBench keydec)
