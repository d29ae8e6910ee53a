# Front door of the build. Every target first installs what it needs when missing.
BUILD      ?= build
SANBUILD   ?= build/sanitize
TSANBUILD  ?= build/tsan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
# The programs, which `make run` and `make install` build (no tests, benchmarks or fuzzers).
PROGRAMS   := tqwfind tqwfind-cli
# What `make install` builds: the programs and the icon (the help file, the menu entry, the
# manual page and the completions need no build).
INSTALLED  := $(PROGRAMS) tqwfind_icon

.PHONY: all build programs run test test-plain test-sanitize fuzz bench install deb clean

all: build

build:
	@tools/deps.sh build
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

programs:
	@tools/deps.sh build
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# Without a display the program says so in one line and exits with 1: that line ends the run.
run: programs
	@tools/deps.sh run
	@$(BUILD)/tqwfind || [ $$? -eq 1 ]

# Ends with one line that says whether everything passed.
test:
	@if $(MAKE) --no-print-directory test-plain test-sanitize fuzz; then \
		echo "make test: everything passed"; \
	else \
		echo "make test: FAILED (see above)"; exit 1; \
	fi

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

# The DOS layer's tests, the search's, the shell's and the front end's built with
# ThreadSanitizer and run with the read-ahead workers forced on (tqwfind-cli's runs inherit the
# setting); the tests of the parts not built here, the install and the window under Xvfb are
# left out, and so are the bench tools' own tests. Not part of make test (it is slow).
test-tsan:
	@tools/deps.sh test
	@CC=clang CXX=clang++ cmake -S . -B $(TSANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQW_TSAN=ON >/dev/null
	@cmake --build $(TSANBUILD) -j $(JOBS) --target dos_tests search_tests shell_tests cli_tests
	@cd $(TSANBUILD) && TQWFIND_READAHEAD=on TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -E '_NOT_BUILT|^CliInstall|^DesktopWindow|^install_tree$$|^BenchTools'

fuzz: test-sanitize
	@if [ -x tools/fuzz.sh ]; then tools/fuzz.sh $(SANBUILD); fi

bench: build
	@tools/deps.sh bench
	@cmake --build $(BUILD) -j $(JOBS) --target bench_all
	@bench/run.sh $(BUILD)

# Installs the programs, the help file, the menu entry and the icon under PREFIX (staged under
# DESTDIR when given, for packaging). The prefix is built in: the help engine looks there.
install:
	@tools/deps.sh build
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED)
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# The Debian packages (tqwfind and its -dbgsym) into $(BUILD)/deb, built by dpkg-buildpackage
# from a copy of the tree and checked by lintian.
deb:
	@tools/deps.sh deb
	@JOBS=$(JOBS) tools/deb.sh $(BUILD)/deb

clean:
	rm -rf $(BUILD)
