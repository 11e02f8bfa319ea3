# Stand-in application libraries: one that works and one for each way a
# library can be refused. The test finds each by its path, and also loads the
# real bin/data/app.so.
foreach(flavour GOOD WRONG_ABI NO_ENTRY NO_VIEW THROWS THROWS_OTHER)
  string(TOLOWER ${flavour} name)
  set(module ${TEST_TARGET}_${name})
  add_library(${module} MODULE ${CMAKE_CURRENT_LIST_DIR}/app_module.cpp)
  target_compile_definitions(${module} PRIVATE LUMAVEX_TEST_MODULE_${flavour})
  target_link_libraries(${module} PRIVATE lumavex_engine Qt6::Widgets)
  lumavex_use_pch(${module})
  target_link_options(${module} PRIVATE -Wl,--exclude-libs,ALL)
  set_target_properties(${module} PROPERTIES
    PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/app_modules"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_dependencies(${TEST_TARGET} ${module})
  target_compile_definitions(${TEST_TARGET} PRIVATE TEST_MODULE_${flavour}="$<TARGET_FILE:${module}>")
endforeach()
add_dependencies(${TEST_TARGET} app)

# The real application is unloaded while its home screen's discovery and cloud
# tasks still wait; in the program they live as long as the process. Their
# frames are not leaks of a running program, so the leak check is off here.
set_tests_properties(${TEST_NAME} PROPERTIES
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
