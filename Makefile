# make run   installs what is missing, builds, and starts the station on the
#            example library.
# make test  installs what is missing, builds, and runs every test, also in a
#            second build under AddressSanitizer and UndefinedBehaviorSanitizer,
#            then runs each fuzz harness for FUZZ_SMOKE_SECONDS.
# make bench prints the performance figures.
# make fuzz  runs every fuzz harness for FUZZ_SECONDS each.

BUILD        ?= build
SAN_BUILD    ?= build-sanitize
FUZZ_BUILD   ?= build-fuzz
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 30

.PHONY: all deps configure build run test test-main test-sanitize test-fuzz bench fuzz format clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cmake --build $(BUILD) --target example_library
	cd $(BUILD)/examples && $(CURDIR)/$(BUILD)/host/kvalitor KVALCONF

test: test-main test-sanitize test-fuzz

test-main: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: deps
	@test -f $(SAN_BUILD)/build.ninja || cmake -S . -B $(SAN_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BENCH=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan_suppressions.txt \
	  ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

test-fuzz:
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS)

bench: build
	$(BUILD)/bench/kvalitor_bench
	bench/whole_process.sh $(BUILD)

fuzz: deps
	@test -f $(FUZZ_BUILD)/build.ninja || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DKV_BENCH=OFF -DKV_WINDOW=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h' '*.cc')

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
