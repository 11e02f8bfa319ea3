# The two commands a newcomer needs: `make run` and `make test`.
# Both install what a fresh Debian machine lacks (tools/setup) first.

JOBS ?= $(shell nproc)
# Debug information of the default and the sanitizer build: full, lines or
# none (CI writes less: .ci/run).
LUMAVEX_DEBUG_INFO ?= full
LUMAVEX_SANITIZE_DEBUG_INFO ?= full
# The default tree is built in batches of sources (a unity build), which
# takes about 40 % less time; OFF builds file by file, for quicker rebuilds
# of a single file while working on it.
LUMAVEX_UNITY ?= ON
# The benchmarks (bench/) are built with the default tree; CI, which runs
# none of them, leaves them out (.ci/run).
LUMAVEX_BENCH ?= ON
# Seconds of fuzzing for each fuzz target after its seeds (make fuzz).
FUZZ_SECONDS ?= 60

.PHONY: all setup build run test test-sanitize windows test-windows fuzz format-check clean

all: build

setup:
	@tools/setup

build: setup
	cmake --preset default -DLUMAVEX_DEBUG_INFO=$(LUMAVEX_DEBUG_INFO) -DCMAKE_UNITY_BUILD=$(LUMAVEX_UNITY) \
	  -DLUMAVEX_BUILD_BENCH=$(LUMAVEX_BENCH)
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
	cmake --preset sanitize -DLUMAVEX_DEBUG_INFO=$(LUMAVEX_SANITIZE_DEBUG_INFO)
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize

# Every reader of outside input under libFuzzer (clang): each target over its
# seeds, then FUZZ_SECONDS of fuzzing (tests/fuzz/run).
fuzz: setup
	JOBS=$(JOBS) tests/fuzz/run $(FUZZ_SECONDS)

# The Windows program, built with MinGW-w64 and Qt for Windows into a folder
# to copy to a Windows machine (build/windows-program/LUMAVEX/).
windows: setup
	JOBS=$(JOBS) tools/windows-build

# The Windows code cross-compiled with MinGW-w64: its console tests, and the
# program itself started under wine on Xvfb.
test-windows: setup
	JOBS=$(JOBS) tools/windows-check

clean:
	rm -rf build
