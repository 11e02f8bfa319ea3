# The 2D reference implementation reruns beside the C++ goldens: it recomputes
# every hash from its own code and compares it with fx2d_golden.txt, and the
# wall_render tool's coordinates and frames must equal the reference's line
# for line.
find_program(LUMAVEX_PYTHON3 NAMES python3 PATHS /usr/bin NO_CACHE)
set(_fx2d_dir ${PROJECT_SOURCE_DIR}/tests/effects)
if(LUMAVEX_PYTHON3)
  add_test(NAME effects/fx2d_reference
    COMMAND ${LUMAVEX_PYTHON3} ${_fx2d_dir}/fx2d_reference.py check ${_fx2d_dir}/fx2d_golden.txt
            --cases ${_fx2d_dir}/fx2d_cases.json)
  add_test(NAME effects/wall_render_tool
    COMMAND ${CMAKE_COMMAND} -DPYTHON=${LUMAVEX_PYTHON3} -DREFERENCE=${_fx2d_dir}/fx2d_reference.py
            -DTOOL=$<TARGET_FILE:wall_render> -P ${_fx2d_dir}/wall_render_compare.cmake)
  set_tests_properties(effects/fx2d_reference effects/wall_render_tool PROPERTIES TIMEOUT 300)
else()
  add_test(NAME effects/fx2d_reference COMMAND sh -c "echo 'python3 not found: 2D reference not run'; exit 77")
  set_tests_properties(effects/fx2d_reference PROPERTIES SKIP_RETURN_CODE 77)
endif()
