# Thin wrapper over CMake. `make demo` and `make test` are the two commands
# a new user runs; see README.md.
BUILD ?= build
ASAN_BUILD ?= build-asan
# install and package build without the tests (no GoogleTest needed).
DIST_BUILD ?= build-dist
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_SHORT_SECONDS ?= 3
PREFIX ?= /usr/local
# Parallel jobs of every build and test run: JOBS=4 make test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test test-release test-asan test-fuzz fuzz fuzz-build dist install package bench figures clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	bash docs/demo.sh $(BUILD)/bin

test: test-release test-asan test-fuzz

test-release:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLEXUS_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

dist:
	cmake -S . -B $(DIST_BUILD) -DCMAKE_BUILD_TYPE=Release -DPLEXUS_TESTS=OFF
	cmake --build $(DIST_BUILD) -j $(JOBS)

install: dist
	cmake --install $(DIST_BUILD) --prefix $(PREFIX)

package: dist
	cd $(DIST_BUILD) && cpack -G DEB

# The libFuzzer targets (docs/fuzzing.md), built with clang in their own
# directory; clang and its fuzzer runtime are installed when missing.
fuzz-build:
	bash tests/fuzz/clang.sh
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPLEXUS_FUZZ=ON -DPLEXUS_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Every target for FUZZ_SECONDS.
fuzz: fuzz-build
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The short run of `make test`; without clang it says why and is skipped.
test-fuzz:
	@if bash tests/fuzz/clang.sh; then \
	  $(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_SHORT_SECONDS); \
	else \
	  echo "SKIPPED: the short fuzz run of make test (see the reason above)"; \
	fi


bench:
	bash bench/run.sh $(if $(FILTER),"$(FILTER)")

# The cookbook's figures (docs/figures/*.png) from the suite's own output.
# gnuplot comes from Debian's gnuplot-nox, installed here when run as root.
figures: build
	@command -v gnuplot >/dev/null || { \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null; then \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends gnuplot-nox || \
	    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends gnuplot-nox; }; \
	  else echo "make figures needs gnuplot: install Debian's gnuplot-nox (apt-get install gnuplot-nox)" >&2; exit 1; fi; }
	bash docs/figures.sh $(BUILD)/bin docs/figures

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DIST_BUILD) $(FUZZ_BUILD) build-bench
