# The reference renderer reruns beside the C++ goldens: it recomputes every
# hash from its own implementation and compares it with fx_golden.txt, and
# the fx_render tool's hex lines must equal the reference's line for line.
# The system's python3 first: it needs nothing but the standard library.
find_program(LUMAVEX_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CACHE)
if(NOT LUMAVEX_PYTHON3)
  find_program(LUMAVEX_PYTHON3 NAMES python3 NO_CACHE)
endif()
set(_fx_dir ${PROJECT_SOURCE_DIR}/tests/effects)
if(LUMAVEX_PYTHON3)
  add_test(NAME effects/fx_reference
    COMMAND ${LUMAVEX_PYTHON3} ${_fx_dir}/fx_reference.py check ${_fx_dir}/fx_golden.txt --cases ${_fx_dir}/fx_cases.json)
  add_test(NAME effects/fx_render_tool
    COMMAND ${CMAKE_COMMAND} -DPYTHON=${LUMAVEX_PYTHON3} -DREFERENCE=${_fx_dir}/fx_reference.py
            -DTOOL=$<TARGET_FILE:fx_render> -DCASES=${_fx_dir}/fx_cases.json -P ${_fx_dir}/fx_render_compare.cmake)
  set_tests_properties(effects/fx_reference effects/fx_render_tool PROPERTIES TIMEOUT 300)
else()
  add_test(NAME effects/fx_reference COMMAND sh -c "echo 'python3 not found: reference renderer not run'; exit 77")
  set_tests_properties(effects/fx_reference PROPERTIES SKIP_RETURN_CODE 77)
endif()
