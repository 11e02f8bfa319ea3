# Runs copies of the program with the stand-in application as data/app.so.
add_dependencies(${TEST_TARGET} LUMAVEX)
include(${CMAKE_CURRENT_LIST_DIR}/app_module.cmake)

# Starts real program instances: never beside the tray tests, which do too.
set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK xvfb_tray)
