# Thin wrapper over the CMake presets.
.PHONY: all check native windows bench clean

all: native

check:
	cmake/check.sh

native windows:
	cmake/deps.sh
	cmake --preset $@
	cmake --build --preset $@

# Benchmarks (native, optimised): instruction counts under callgrind, then the
# timed runs, printed as one table.
bench:
	cmake/deps.sh
	cmake --preset bench
	cmake --build --preset bench
	bench/callgrind.sh build/bench build/bench/instructions.txt
	build/bench/bin/mivo_bench --instructions build/bench/instructions.txt

clean:
	rm -rf build
