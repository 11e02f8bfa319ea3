# The cross-check against numpy needs Debian's python3-numpy, which belongs to
# Debian's own interpreter; prefer that one over any other python3 on the PATH.
find_program(LUMAVEX_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(LUMAVEX_PYTHON3 python3)
if(LUMAVEX_SYSTEM_PYTHON3)
  set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "LUMAVEX_NUMPY_PYTHON=${LUMAVEX_SYSTEM_PYTHON3}")
elseif(LUMAVEX_PYTHON3)
  set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "LUMAVEX_NUMPY_PYTHON=${LUMAVEX_PYTHON3}")
endif()
