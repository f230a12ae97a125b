# keydec-gui: the event-log window on a full key, start-up time and peak memory.
if(TARGET keydec_app)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(GuiBench ${CMAKE_CURRENT_LIST_DIR}/GuiBench.cpp)
  target_link_libraries(GuiBench PRIVATE keydec_app benchmark::benchmark)
endif()
