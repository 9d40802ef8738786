# The front door: `make test` sets the machine up, then builds and runs the
# whole suite twice, plainly and under AddressSanitizer and
# UndefinedBehaviorSanitizer; `make build` only builds.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CTEST_FLAGS = --output-on-failure -j$(JOBS) --timeout 300 --no-tests=error

.PHONY: all setup build scan build-asan build-tsan build-win install-win test test-plain test-asan test-win tsan bench fuzz clean

all: build

setup:
	./setup.sh

build/build.ninja:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build-asan/build.ninja:
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON

# ThreadSanitizer cannot share a build with AddressSanitizer, so it has its own.
build-tsan/build.ninja:
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
		-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread

# The Windows target, cross-built with mingw-w64 (its suites run under Wine).
build-win/build.ninja:
	cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

build: build/build.ninja
	cmake --build build

build-asan: build-asan/build.ninja
	cmake --build build-asan

build-tsan: build-tsan/build.ninja
	cmake --build build-tsan

build-win: build-win/build.ninja
	cmake --build build-win

# The deployable Windows folder, laid out afresh by the install step in
# build-win/install/qvaio, and the debug information of what it holds apart
# in build-win/install/qvaio-debug.
install-win: build-win
	rm -rf build-win/install
	cmake --install build-win --prefix build-win/install/qvaio
	cmake --install build-win --prefix build-win/install/qvaio-debug --component debug

# One colour page from the bundled device emulator into scan.png.
scan: setup build
	tools/scan/scan_emulated.sh build scan.png

test: setup
	$(MAKE) test-plain
	$(MAKE) test-asan

test-plain: build
	ctest --test-dir build $(CTEST_FLAGS)

test-asan: build-asan
	ctest --test-dir build-asan $(CTEST_FLAGS)

# The portable suites built for Windows and run under Wine, with a Wine
# prefix and a wineserver of their own (cmake/test_windows.sh).
test-win: setup build-win/build.ninja
	cmake/test_windows.sh build-win $(JOBS)

# The suite under ThreadSanitizer: races between threads that share the
# broker's statics, locks and counters. Any report fails its test. Locks
# with a time-out are built on calls the detector sees (platform/timed_mutex.h).
tsan: build-tsan
	ctest --test-dir build-tsan $(CTEST_FLAGS)

# Builds the benchmarks optimised and runs them; each prints its ratios.
BENCHES = jpeg_decode_bench page_path_bench transform_bench
BENCHES += octet_reply_bench small_call_bench scan_bench

bench: build
	cmake --build build --target $(BENCHES)
	set -e; for b in $(BENCHES); do ./build/bench/$$b; echo; done

build-fuzz/build.ninja:
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON

# Runs every fuzz target for FUZZ_SECONDS from its committed seeds; a crash,
# a time-out or the memory limit fails the run.
fuzz: setup build-fuzz/build.ninja
	cmake --build build-fuzz
	fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-tsan build-fuzz build-win
