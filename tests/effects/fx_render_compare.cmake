# Runs fx_render and the reference renderer with the same arguments and
# fails on the first differing line.
set(_runs
  "--template campfire --leds 37 --frames 120 --dt 16,17,100"
  "--template party --leds 9 --frames 50 --dt 1,40 --color 3366ff"
  "--template lava --leds 150 --frames 40 --dt 33")
foreach(_shown IN LISTS _runs)
  separate_arguments(_args UNIX_COMMAND "${_shown}")
  execute_process(COMMAND ${TOOL} ${_args} OUTPUT_VARIABLE _tool RESULT_VARIABLE _rc1)
  execute_process(COMMAND ${PYTHON} ${REFERENCE} render ${_args} OUTPUT_VARIABLE _ref RESULT_VARIABLE _rc2)
  if(NOT _rc1 EQUAL 0 OR NOT _rc2 EQUAL 0)
    message(FATAL_ERROR "fx_render ${_shown}: exit ${_rc1}, reference exit ${_rc2}")
  endif()
  if(NOT _tool STREQUAL _ref)
    message(FATAL_ERROR "fx_render ${_shown}: frames differ from the reference renderer")
  endif()
  string(LENGTH "${_tool}" _len)
  message(STATUS "fx_render ${_shown}: ${_len} characters agree")
endforeach()
