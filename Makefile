# make run   installs what is missing, builds, and starts the station on the
#            example library.
# make test  installs what is missing, checks the sources' format, builds (GCC,
#            Release) and runs every test, runs clang-tidy, runs every test
#            again in a second build with clang under AddressSanitizer and
#            UndefinedBehaviorSanitizer, runs each fuzz harness for
#            FUZZ_SMOKE_SECONDS, and tries the package. Warnings are errors
#            here, and only here. The GCC lane (build, tests, clang-tidy,
#            package), the sanitizer lane and the fuzz lane run side by side
#            on 8 cores and 16 GiB or more (TEST_LANES=1 runs them one after
#            another, as on a smaller machine); each step's output is shown
#            whole when it ends.
# make format-check  the C++ sources against .clang-format, changing nothing,
#            and every source's licence line; make format rewrites them.
# make tidy  clang-tidy (.clang-tidy) over the sources of $(BUILD), in parallel.
# make package makes the Debian package in $(BUILD); make test-package
#            installs it into a clean Debian root and tries it there
#            (make test tries it unpacked, without root or network).
# make bench prints the performance figures; BENCH_BASE=DIR, a build of an
#            earlier version, adds its whole-process figures and the ratios.
# make fuzz  runs every fuzz harness for FUZZ_SECONDS each.

BUILD        ?= build
SAN_BUILD    ?= build-sanitize
SAN_CXX      ?= clang++
FUZZ_BUILD   ?= build-fuzz
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 30
# Three lanes side by side take 8 cores and 16 GiB of memory.
TEST_LANES   ?= $(shell if [ "$$(nproc)" -ge 8 ] && \
                  [ "$$(awk '/^MemTotal:/ { print $$2 }' /proc/meminfo)" -ge 16000000 ]; \
                  then echo 3; else echo 1; fi)
# What make test adds to each build's configuration.
STRICT       := -DCMAKE_COMPILE_WARNING_AS_ERROR=ON

.PHONY: all deps configure build run test test-lanes test-build test-main test-tidy \
        test-sanitize test-fuzz test-package-quick package test-package bench fuzz format \
        format-check tidy clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target kvalitor example_library
	cd $(BUILD)/examples && $(abspath $(BUILD))/host/kvalitor KVALCONF

test: format-check
	@$(MAKE) --no-print-directory -j $(TEST_LANES) --output-sync=target test-lanes

# One lane after another, or side by side; within the GCC lane each step
# waits for the one before, so no two steps use its build at once.
test-lanes: test-package-quick test-sanitize test-fuzz

test-build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(STRICT) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test-main: test-build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-tidy: test-main
	$(run-tidy)

test-package-quick: test-tidy
	$(make-package)
	packaging/test-package --quick $$(ls -t $(BUILD)/kvalitor_*.deb | head -1)

# CMake cannot change the compiler of a build: one made with another is
# made afresh.
test-sanitize: deps
	@grep -qs '^CMAKE_CXX_COMPILER:[A-Z]*=.*/$(SAN_CXX)$$' $(SAN_BUILD)/CMakeCache.txt || rm -rf $(SAN_BUILD)
	CXX=$(SAN_CXX) cmake -S . -B $(SAN_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BENCH=OFF $(STRICT) >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan_suppressions.txt \
	  ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

test-fuzz: FUZZ_SECONDS = $(FUZZ_SMOKE_SECONDS)
test-fuzz: FUZZ_CONFIGURE = $(STRICT)
test-fuzz: fuzz

# What the package holds, then CPack on it (not CMake's target `package`,
# which would build the tests too).
define make-package
cmake --build $(BUILD) -j $(JOBS) --target kvalitor kvaltool example_library catalogues \
  package_documents
cd $(BUILD) && cpack -G DEB
endef

package: configure
	$(make-package)

test-package: package
	packaging/test-package $$(ls -t $(BUILD)/kvalitor_*.deb | head -1)

bench: build
	$(BUILD)/bench/kvalitor_bench --benchmark_out=$(BUILD)/bench/results.csv --benchmark_out_format=csv
	bench/ratios.sh $(BUILD)/bench/results.csv
	bench/whole_process.sh $(BUILD) $(BENCH_BASE)

fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DKV_BENCH=OFF -DKV_WINDOW=OFF $(FUZZ_CONFIGURE) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Every C++ file of the tree: the layers, tests and benchmarks.
CXX_SOURCES = $$(git ls-files '*.cpp' '*.h' '*.cc')

format:
	clang-format -i $(CXX_SOURCES)

format-check: deps
	clang-format --dry-run --Werror $(CXX_SOURCES)
	scripts/check-licence-lines

# The tree's own translation units (not those generated in $(BUILD)); a
# finding fails the target (WarningsAsErrors in .clang-tidy). The whole
# output, each file's command line too, is in $(BUILD)/clang-tidy.log.
define run-tidy
@echo "clang-tidy on $(BUILD)/compile_commands.json, $(JOBS) jobs"
@run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet -extra-arg=-Wno-unknown-warning-option \
  '^$(CURDIR)/(?!$(BUILD)/)' >$(BUILD)/clang-tidy.log 2>&1; \
  status=$$?; grep -v -e '^clang-tidy' -e ' generated\.$$' $(BUILD)/clang-tidy.log; exit $$status
endef

tidy: build
	$(run-tidy)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
