# The bare window the start-up is measured against: Qt Widgets and the same
# first-frame note as the program, nothing else.
if(NOT TARGET bench_start_bare)
  add_executable(bench_start_bare start_bare_window.cpp
    ${PROJECT_SOURCE_DIR}/host/first_frame.cpp ${PROJECT_SOURCE_DIR}/host/host_logging.cpp)
  target_link_libraries(bench_start_bare PRIVATE Qt6::Widgets)
endif()
add_dependencies(${BENCH_TARGET} bench_start_bare LUMAVEX app)
