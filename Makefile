# Thin front door: the real build is CMake in build/.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
RUNS ?= 20
KEYS ?= 20

.PHONY: all deps configure configure-sanitized build program run test tidy sanitize-test fuzz-build fuzz-smoke fuzz test-under-load chaos bench install package screenshots clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=ON \
	  -DTARNWICK_WERROR=$(if $(CI),ON,OFF) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The program alone: only its build needs installed, only its target built.
program:
	@scripts/install-deps --program
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF \
	  -DTARNWICK_WERROR=$(if $(CI),ON,OFF) $(CMAKE_FLAGS) >/dev/null
	@scripts/build-quietly $(BUILD_DIR) $(JOBS) tarnwick documents

run: program
	@$(BUILD_DIR)/tarnwick

# The program as shipped and its tests (end to end, the real agents, the
# chaos rounds, the package) in build/; the unit tests and a short run of
# each fuzz target in one sanitized build (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer); the checks of .clang-tidy. Once the program
# is built, its tests (which mostly wait for the programs they drive) run
# beside the sanitized build and tidy; then no process the tests started may
# be left running. A few more tests run at once than there are cores.
SANITIZED_DIR = $(BUILD_DIR)-sanitize
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 2 )))
test: configure configure-sanitized
	@scripts/test-all $(BUILD_DIR) $(SANITIZED_DIR) $(JOBS) $(TEST_JOBS)

# The checks in .clang-tidy over the program's sources that they can find
# anything in (see scripts/test-all); a finding fails.
tidy: configure
	@scripts/test-all --tidy $(BUILD_DIR) $(JOBS)

configure-sanitized: deps
	@CXX=clang++ cmake -S . -B $(SANITIZED_DIR) -DCMAKE_BUILD_TYPE=Debug \
	  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" -DTARNWICK_SANITIZE=ON -DTARNWICK_FUZZ=ON \
	  -DTARNWICK_TESTS=ON -DTARNWICK_WERROR=$(if $(CI),ON,OFF) $(CMAKE_FLAGS) >/dev/null

sanitize-test: configure-sanitized
	@cmake --build $(SANITIZED_DIR) -j $(JOBS) --target unit_tests
	@cd $(SANITIZED_DIR) && ctest --output-on-failure -j $(JOBS) -L unit

fuzz-build: configure-sanitized
	@cmake --build $(SANITIZED_DIR) -j $(JOBS) --target fuzzers

fuzz-smoke: fuzz-build
	@cd $(SANITIZED_DIR) && ctest --output-on-failure -j $(JOBS) -L fuzz

# Each fuzz target for FUZZ_SECONDS (60 by default); not part of `make test`.
FUZZ_SECONDS ?= 60
fuzz: fuzz-build
	@for f in $(SANITIZED_DIR)/fuzz/fuzz_*; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; t=$$(basename $$f); \
	  echo "== $$t"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    $(SANITIZED_DIR)/fuzz/corpus/$$t fuzz/corpus/$$t 2>&1 | grep -E "^Done|ERROR|SUMMARY|cov:.*corp" | tail -2 ; \
	done

# `make test` from fresh clones of HEAD beside stress-ng on every core,
# LOAD_RUNS times (3 by default); not part of `make test`.
LOAD_RUNS ?= 3
test-under-load:
	@scripts/under-load $(LOAD_RUNS)

# The chaos test for ROUNDS rounds (300 by default) from SEED; not part of
# `make test`, which runs a few rounds.
CHAOS_ROUNDS ?= 300
SEED ?= 1
chaos: build
	@$(BUILD_DIR)/tests/chaos $(if $(ROUNDS),$(ROUNDS),$(CHAOS_ROUNDS)) $(SEED)

# Benchmarks: dialog, whiptail and fzf are the peers; not part of `make test`.
# They build in a directory of their own, so build/ keeps its options.
bench: deps
	@scripts/install-deps --bench
	@cmake -S . -B $(BUILD_DIR)-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_BENCH=ON \
	  -DTARNWICK_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	@$(BUILD_DIR)-bench/bench/view_bench --benchmark_min_time=0.2
	@$(BUILD_DIR)-bench/bench/pty_bench $(BUILD_DIR)-bench/tarnwick $(RUNS) $(KEYS)

# Installs the program (stripped) and its manual page under PREFIX (DESTDIR
# for staging).
PREFIX ?= /usr/local
install: program
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

# The Debian package, build/tarnwick-dock_<version>_<arch>.deb: the program
# and its documents only.
package: program
	@cmake --build $(BUILD_DIR) --target documents
	@cd $(BUILD_DIR) && cpack -G DEB >/dev/null && ls $(abspath $(BUILD_DIR))/*.deb

# Pictures of every screen for the README, from xterm under Xvfb.
screenshots: program
	@scripts/install-deps --screenshots
	@scripts/screenshots $(BUILD_DIR)/tarnwick

clean:
	rm -rf $(BUILD_DIR) $(SANITIZED_DIR) $(BUILD_DIR)-asan $(BUILD_DIR)-fuzz $(BUILD_DIR)-bench
