# Thin wrapper over the CMake presets.
.PHONY: all demo check native windows sdk bench asan tsan coverage fuzz format tidy clean

all: native

# The main job: build natively (quietly: one line, or the log when it fails)
# and play the demo scenario with Tavrin, printing each step beside the
# traffic it caused and the panel's state as it changes.
demo:
	@cmake/demo.sh

check:
	cmake/check.sh

# Builds only. The tests of both also drive headless Chromium, which
# `cmake/deps.sh browser` installs (`make check` does); `make windows`
# installs wine too, which the Windows tests run under.
native windows:
	cmake/deps.sh $@
	cmake --preset $@
	cmake --build --preset $@

# The SDK archives of both targets, in build/packages/, each built in a
# folder of its own under build/sdk/ (cmake/sdk.sh).
sdk:
	cmake/sdk.sh

# Benchmarks of the shipped build (the native preset's flags): instruction
# counts under callgrind, of this build and of its i686 twin (g++ -m32, the
# target's word size), the emulator's own figures, then the timed runs,
# printed as one table; then serve's answer time on a kept-alive connection
# and with 8 clients at once (bench/serve_latency.py), its instructions per
# pick (bench/serve_instructions.py) and its memory after 100,000 actions
# (bench/serve_memory.py). Only the bench programs, the emulator and the
# modules they load are built. A failed emulator run shows in the table as a miss.
bench:
	cmake/deps.sh bench
	cmake --preset bench
	cmake --build --preset bench
	cmake --preset bench-i686
	cmake --build --preset bench-i686
	bench/callgrind.sh build/bench build/bench/instructions.txt
	bench/callgrind.sh build/bench-i686 build/bench-i686/instructions.txt
	-build/bench/bin/mivo_host_figures build/bench/bin/mivo_host build/bench/bin/Tavrin.so --explore \
	  build/bench/bin/bench_studio_explore.so build/bench/bin/bench_studio_plain.so tests/host/explore/studio_b.router \
	  > build/bench/host_figures.txt
	build/bench/bin/mivo_bench --instructions build/bench/instructions.txt \
	  --instructions-i686 build/bench-i686/instructions.txt --host-figures build/bench/host_figures.txt
	/usr/bin/python3 bench/serve_latency.py build/bench/bin/mivo_host build/bench/bin/Tavrin.so
	/usr/bin/python3 bench/serve_instructions.py build/bench/bin/mivo_host build/bench/bin/Tavrin.so
	/usr/bin/python3 bench/serve_memory.py build/bench/bin/mivo_host build/bench/bin/Tavrin.so

# Hardening: every native test under AddressSanitizer and
# UndefinedBehaviorSanitizer; the coverage report (gcovr, lines and branches
# of include/, bridge/, script_helper/, panel/, strings/); the fuzzers, each
# for FUZZ_SECONDS seconds; and `make tsan` below. `make check` runs them all.
FUZZ_SECONDS ?= 60

asan:
	cmake/deps.sh asan
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# The host and the tests that use threads (the session's, the console's,
# serve's over HTTP, its session's ends and reloads, its feed with eight
# clients at once, and in the browser, the hostile modules calling from other
# threads) under ThreadSanitizer: only what
# they need is built, and a race fails the test.
tsan:
	cmake/deps.sh tsan
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

coverage:
	cmake/deps.sh coverage
	cmake/coverage.sh

fuzz:
	cmake/deps.sh fuzz
	MIVO_FUZZ_SECONDS=$(FUZZ_SECONDS) cmake/fuzz.sh

# The layout of .clang-format applied to every C and C++ file in place
# (`make check` only checks it), and the clang-tidy checks of .clang-tidy.
format:
	cmake/format.sh

tidy:
	cmake/tidy.sh

clean:
	rm -rf build
