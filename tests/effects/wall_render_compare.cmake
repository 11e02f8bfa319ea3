# Runs wall_render and the 2D reference with the same arguments and fails on
# the first difference: coordinates of a few layouts, then frames. Each run is
# "ARGUMENTS@LAYOUT"; the layout goes over as one argument.
set(_panels [=[{"type":"panels","w":5,"h":3,"cols":true,"start":"tr","pitch":[10,16.7],"panels":{"across":2,"down":3,"cols":true,"snake":true,"start":"br","turn":true},"skip":[[0,1],[7,3]]}]=])
set(_ring [=[{"type":"ring","rings":[24,16,8,1]}]=])
set(_pillars [=[{"type":"matrix","w":8,"h":4,"cols":true,"snake":false,"start":"bl","pitch":[50,16.7]}]=])
set(_runs
  [=[coords --pixels 260@{"type":"matrix","w":16,"h":16,"skip":[[15,1],[31,2]]}]=]
  "coords --pixels 49@${_ring}"
  "coords --pixels 96@${_panels}"
  "coords --pixels 40@${_pillars}"
  "render --mode text --pixels 96 --frames 200 --speed 90,0,200 --color 44ff00 --text Grüße_2D!@${_panels}"
  "render --mode fireworks --pixels 49 --frames 400 --speed 70@${_ring}"
  "render --mode lava2d --pixels 40 --frames 50 --speed 50,-50@${_pillars}"
  "render --mode rain --pixels 96 --frames 150 --speed 33@${_panels}")
foreach(_run IN LISTS _runs)
  string(FIND "${_run}" "@" _at)
  string(SUBSTRING "${_run}" 0 ${_at} _shown)
  math(EXPR _from "${_at} + 1")
  string(SUBSTRING "${_run}" ${_from} -1 _layout)
  separate_arguments(_args UNIX_COMMAND "${_shown}")
  execute_process(COMMAND ${TOOL} ${_args} ${_layout} OUTPUT_VARIABLE _tool RESULT_VARIABLE _rc1)
  execute_process(COMMAND ${PYTHON} ${REFERENCE} ${_args} ${_layout} OUTPUT_VARIABLE _ref RESULT_VARIABLE _rc2)
  if(NOT _rc1 EQUAL 0 OR NOT _rc2 EQUAL 0)
    message(FATAL_ERROR "wall_render ${_shown}: exit ${_rc1}, reference exit ${_rc2}")
  endif()
  if(NOT _tool STREQUAL _ref)
    message(FATAL_ERROR "wall_render ${_shown}: output differs from the reference")
  endif()
  string(LENGTH "${_tool}" _len)
  message(STATUS "wall_render ${_shown}: ${_len} characters agree")
endforeach()
