# Builds the stand-in application library (app_module.cpp) for ${TEST_TARGET}
# and tells the test where it is (TEST_APP_MODULE).
set(module ${TEST_TARGET}_app)
add_library(${module} MODULE ${CMAKE_CURRENT_LIST_DIR}/app_module.cpp)
target_link_libraries(${module} PRIVATE lumavex_engine Qt6::Widgets)
lumavex_use_pch(${module})
target_link_options(${module} PRIVATE -Wl,--exclude-libs,ALL)
set_target_properties(${module} PROPERTIES
  PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/app_modules"
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
add_dependencies(${TEST_TARGET} ${module})
target_compile_definitions(${TEST_TARGET} PRIVATE TEST_APP_MODULE="$<TARGET_FILE:${module}>")
