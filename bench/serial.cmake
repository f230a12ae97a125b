# The serial port component over a pseudo-terminal: latency, throughput, idle CPU time.
add_executable(SerialBench ${CMAKE_CURRENT_LIST_DIR}/SerialBench.cpp)
target_link_libraries(SerialBench PRIVATE keydec_serial benchmark::benchmark util)
