# The two commands a newcomer needs: `make run` and `make test`.
# Both install what a fresh Debian machine lacks (tools/setup) first.

JOBS ?= $(shell nproc)

.PHONY: all setup build run test test-sanitize test-windows format-check clean

all: build

setup:
	@tools/setup

build: setup
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: build
	build/default/bin/LUMAVEX $(ARGS)

test: format-check build
	ctest --preset default

# The C++ files follow .clang-format (tools/check-format --fix rewrites them).
format-check: setup
	@tools/check-format

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: setup
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize

# The Windows code cross-compiled with MinGW-w64, its console tests under wine.
test-windows: setup
	tools/windows-check

clean:
	rm -rf build
