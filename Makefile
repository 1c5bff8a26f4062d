# make run   installs what is missing, builds, and starts the station on the
#            example library.
# make test  installs what is missing, checks the sources' format, builds (GCC,
#            Release) and runs every test, runs clang-tidy, runs every test
#            again in a second build with clang under AddressSanitizer and
#            UndefinedBehaviorSanitizer, then runs each fuzz harness for
#            FUZZ_SMOKE_SECONDS. Warnings are errors here, and only here.
# make format-check  the C++ sources against .clang-format, changing nothing;
#            make format rewrites them.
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
# What make test adds to each build's configuration.
STRICT       := -DCMAKE_COMPILE_WARNING_AS_ERROR=ON

.PHONY: all deps configure build run test test-main test-sanitize test-fuzz package \
        test-package bench fuzz format format-check tidy clean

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

test: format-check test-main tidy test-sanitize test-fuzz
	$(MAKE) package
	packaging/test-package --quick $$(ls -t $(BUILD)/kvalitor_*.deb | head -1)

test-main: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(STRICT) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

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

test-fuzz:
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS) FUZZ_CONFIGURE=$(STRICT)

# What the package holds, then CPack on it (not CMake's target `package`,
# which would build the tests too).
package: configure
	cmake --build $(BUILD) -j $(JOBS) --target kvalitor kvaltool example_library catalogues \
	  package_documents
	cd $(BUILD) && cpack -G DEB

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

# The tree's own translation units (not those generated in $(BUILD)); a
# finding fails the target (WarningsAsErrors in .clang-tidy). The whole
# output, each file's command line too, is in $(BUILD)/clang-tidy.log.
tidy: build
	@echo "clang-tidy on $(BUILD)/compile_commands.json, $(JOBS) jobs"
	@run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet -extra-arg=-Wno-unknown-warning-option \
	  '^$(CURDIR)/(?!$(BUILD)/)' >$(BUILD)/clang-tidy.log 2>&1; \
	  status=$$?; grep -v -e '^clang-tidy' -e ' generated\.$$' $(BUILD)/clang-tidy.log; exit $$status

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
