# Runs copies of the program with the stand-in application as data/app.so.
add_dependencies(${TEST_TARGET} LUMAVEX)
include(${CMAKE_CURRENT_LIST_DIR}/app_module.cmake)
