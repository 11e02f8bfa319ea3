# The link dates are shown in local time: a fixed zone keeps the day the
# tests expect wherever they run.
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "TZ=Europe/Paris")
