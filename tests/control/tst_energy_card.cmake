# The bars' weekday names are checked in a time zone with a daylight saving
# change.
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "TZ=Europe/Berlin")
