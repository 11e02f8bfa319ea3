# Stand-in camera modules: one that works and one for each way a module can
# be refused; the test finds each by its path.
foreach(flavour GOOD NO_VERSION OTHER_VERSION NO_BACKEND)
  string(TOLOWER ${flavour} name)
  set(module ${TEST_TARGET}_${name})
  add_library(${module} MODULE ${CMAKE_CURRENT_LIST_DIR}/camera_module.cpp)
  target_compile_definitions(${module} PRIVATE LUMAVEX_TEST_CAMERA_${flavour})
  target_include_directories(${module} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${module} PRIVATE QCoro6::Core Qt6::Core)
  set_target_properties(${module} PROPERTIES
    PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/camera_modules"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_dependencies(${TEST_TARGET} ${module})
  target_compile_definitions(${TEST_TARGET} PRIVATE TEST_CAMERA_${flavour}="$<TARGET_FILE:${module}>")
endforeach()
