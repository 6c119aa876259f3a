# Thin wrapper over the CMake presets.
.PHONY: all check native windows clean

all: native

check:
	cmake/check.sh

native windows:
	cmake/deps.sh
	cmake --preset $@
	cmake --build --preset $@

clean:
	rm -rf build
