# The two commands of the README: `make run` and `make test`.
PRESET ?= ci

.PHONY: all deps configure build test run clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

run: build
	build/$(PRESET)/src/hazeboard

clean:
	rm -rf build
