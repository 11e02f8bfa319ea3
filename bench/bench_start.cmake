# The windows the start-up is measured against: Qt Widgets and the same
# first-frame note as the program, nothing else (bare), and the same with a
# title, labels and buttons (text).
foreach(kind bare text)
  if(NOT TARGET bench_start_${kind})
    add_executable(bench_start_${kind} start_${kind}_window.cpp
      ${PROJECT_SOURCE_DIR}/host/first_frame.cpp ${PROJECT_SOURCE_DIR}/host/host_logging.cpp)
    target_include_directories(bench_start_${kind} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(bench_start_${kind} PRIVATE Qt6::Widgets)
  endif()
endforeach()
add_dependencies(${BENCH_TARGET} bench_start_bare bench_start_text LUMAVEX app)
