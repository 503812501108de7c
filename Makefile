# Thin front door: the real build is CMake in build/.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
RUNS ?= 20
KEYS ?= 20

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_WERROR=$(if $(CI),ON,OFF) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@$(BUILD_DIR)/tarnwick

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Benchmarks: dialog, whiptail and fzf are the peers; not part of `make test`.
bench: deps
	@scripts/install-deps --bench
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@$(BUILD_DIR)/bench/view_bench --benchmark_min_time=0.2
	@$(BUILD_DIR)/bench/pty_bench $(BUILD_DIR)/tarnwick $(RUNS) $(KEYS)

clean:
	rm -rf $(BUILD_DIR)
