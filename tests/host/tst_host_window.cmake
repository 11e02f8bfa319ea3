# The window loads the real application library and the stand-in one, and
# one case runs the program itself.
add_dependencies(${TEST_TARGET} app LUMAVEX)
include(${CMAKE_CURRENT_LIST_DIR}/app_module.cmake)

# The real application is unloaded while its home screen's discovery and cloud
# tasks still wait; in the program they live as long as the process. Their
# frames are not leaks of a running program, so the leak check is off here.
set_tests_properties(${TEST_NAME} PROPERTIES
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
