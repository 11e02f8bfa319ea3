# The window loads the real application library and the stand-in one, and
# one case runs the program itself.
add_dependencies(${TEST_TARGET} app LUMAVEX)
include(${CMAKE_CURRENT_LIST_DIR}/app_module.cmake)
