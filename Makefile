# Front door of the build. Every target first installs what it needs when missing.
BUILD      ?= build
SANBUILD   ?= build/sanitize
JOBS       ?= $(shell nproc)

.PHONY: all build run test test-plain test-sanitize fuzz bench clean

all: build

build:
	@tools/deps.sh build
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Without a display the program says so in one line and exits with 1: that line ends the run.
run: build
	@$(BUILD)/tqwfind || [ $$? -eq 1 ]

test: test-plain test-sanitize fuzz

test-plain:
	@tools/deps.sh test
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UBSan, and every archive reader fuzzed briefly.
test-sanitize:
	@tools/deps.sh test
	@CC=clang CXX=clang++ cmake -S . -B $(SANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTQW_SANITIZE=ON >/dev/null
	@cmake --build $(SANBUILD) -j $(JOBS)
	@cd $(SANBUILD) && ctest --output-on-failure -j $(JOBS)

fuzz: test-sanitize
	@if [ -x tools/fuzz.sh ]; then tools/fuzz.sh $(SANBUILD); fi

bench: build
	@tools/deps.sh bench
	@cmake --build $(BUILD) -j $(JOBS) --target bench_all
	@bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
