include(${CMAKE_CURRENT_LIST_DIR}/app_module.cmake)
