# The device read at the line rate: keydec read (and the main window) against keydec-sim.
add_executable(DeviceReadBench ${CMAKE_CURRENT_LIST_DIR}/DeviceReadBench.cpp)
target_link_libraries(DeviceReadBench PRIVATE keydec_simprocess keydec_image benchmark::benchmark)
