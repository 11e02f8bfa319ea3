# The window loads the real application library, and one case runs the
# program itself.
add_dependencies(${TEST_TARGET} app LUMAVEX)
