# A whole key read at the line rate against keydec-sim: by keydec read, and by the main window.
add_executable(DeviceReadBench ${CMAKE_CURRENT_LIST_DIR}/DeviceReadBench.cpp)
target_link_libraries(DeviceReadBench PRIVATE keydec_simprocess keydec_image benchmark::benchmark)

if(KEYDEC_BUILD_GUI)
  add_executable(MainWindowReadBench ${CMAKE_CURRENT_LIST_DIR}/MainWindowReadBench.cpp)
  target_link_libraries(MainWindowReadBench PRIVATE keydec_app keydec_simprocess
    benchmark::benchmark)
endif()
