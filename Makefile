# The two commands of the README: `make run` and `make test`.
PRESET ?= ci
# `make test` runs the suite in each of these builds, then every fuzz target briefly. The
# tsan build runs the service's own suites, whose requests run on several threads at once.
TEST_PRESETS ?= $(PRESET) $(filter-out $(PRESET),asan tsan)
FUZZ_SECONDS ?= 60
TEST_FUZZ_SECONDS ?= 20

.PHONY: all deps configure build test run clean fuzz bench

all: build

deps:
	scripts/install-deps

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

test: deps
	set -e; for preset in $(TEST_PRESETS); do \
	  cmake --preset $$preset; cmake --build --preset $$preset; ctest --preset $$preset; \
	done
	$(MAKE) fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)
	@if [ -d "$(WINDOWS_SDK)" ]; then $(MAKE) windows-test; else \
	  echo "Windows checks skipped: no Windows libraries in $(WINDOWS_SDK); \`make windows\` builds them (about an hour) and enables them."; \
	fi

# libFuzzer needs clang: a build of its own in build/fuzz, where new inputs and crashes go too.
fuzz: deps
	cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHAZEBOARD_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build build/fuzz
	ctest --test-dir build/fuzz --output-on-failure -j2

# The window beside the local service on 127.0.0.1:8765 and the sample data: the cities'
# readings, the stations' daily files and their list, all in service/data.
run: build
	service/with-local-service build/$(PRESET)/service/hazeboard-service \
	  service/data build/$(PRESET)/src/hazeboard

# The Debian packages hazeboard and hazeboard-service, made from the build into build/<preset>/.
.PHONY: package
package: build
	cmake --build --preset $(PRESET) --target package

# Speed and memory figures against their anchors, in an optimised build of their own; never
# part of `make test`. Prints the scripts' tables with the date and the machine's load,
# and writes them to build/bench/figures.md.
bench:
	scripts/install-deps --bench
	bench/figures

# The Windows libraries (Qt, libcurl, ICU, libmicrohttpd, GoogleTest) for the mingw-w64 cross build, built
# once per machine into ~/.cache/hazeboard (about an hour on two cores). `make test` never
# builds them; it runs the Windows checks when they are there.
WINDOWS_SDK = $(shell scripts/build-windows-sdk --prefix)
.PHONY: windows-sdk windows windows-test
windows-sdk:
	scripts/install-deps --windows
	scripts/build-windows-sdk

# Also leaves the installer and the ZIP, which the installer check made, in build/windows-cross/.
windows: windows-sdk
	$(MAKE) windows-test
	cp build/windows-cross/packaging/windows/installer-check/packages/hazeboard-*-win64.* \
	  build/windows-cross/

# The cross build and its tests, each run by Wine. A test that fails is run once more: now and
# then, on a loaded machine, Wine fails to start a test process at all (no output, 0.02 s).
# The window's end-to-end test and the installer check talk to the Windows service under Wine.
windows-test:
	scripts/install-deps --windows
	HAZEBOARD_WINDOWS_SDK=$(WINDOWS_SDK) cmake --preset windows-cross
	cmake --build --preset windows-cross
	ctest --preset windows-cross -j2 --repeat until-pass:2

clean:
	rm -rf build
