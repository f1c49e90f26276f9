# make test: install what is missing, configure, build everything, run every test.
# make run:  install what is missing, build, and start the application.
# make bench: build and run the benchmarks.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	@scripts/run

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVANE_BENCH=ON $(CMAKE_FLAGS)
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@scripts/run-benches $(BUILD)-bench

clean:
	@rm -rf $(BUILD) $(BUILD)-bench
