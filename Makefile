# make run   installs what is missing, builds, and runs Quarvel on a fresh prefix
# make test  installs what is missing, builds, and runs every test (plain and sanitized)
#
# make test runs the plain tests while the sanitized build compiles (most of
# the tests wait on programs, servers and windows, which leaves the cores to
# the compiler), then the sanitized tests.

JOBS ?= $(shell nproc)
# As many tests as cores: the window tests type into real windows, and a
# machine loaded past its cores makes them miss their keys.
TEST_JOBS ?= $(JOBS)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARN_LINE_TABLES_ONLY=ON
ASAN_CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE=ON -DZARN_LINE_TABLES_ONLY=ON
# intercept_tls_get_addr=0: this toolchain's record of dynamic TLS blocks (of
# the libraries psqlodbc loads) ends up with a bogus block, and the leak check
# at exit then crashes reading it ("Tracer caught signal 11"), in about half the
# runs of the Server edition's end-to-end test. Static TLS and every stack are
# still scanned.
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp

.PHONY: all deps build build-asan run test test-plain test-asan clean \
	build-only build-asan-only test-plain-only test-asan-only test-plain-and-build-asan

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	$(MAKE) --no-print-directory build-only

build-asan: deps
	$(MAKE) --no-print-directory build-asan-only

run: build
	bash scripts/run.sh $(BUILD)

test-plain: build
	$(MAKE) --no-print-directory test-plain-only

test-asan: build-asan
	$(MAKE) --no-print-directory test-asan-only

test: build
	$(MAKE) --no-print-directory -j2 test-plain-and-build-asan
	$(MAKE) --no-print-directory test-asan-only

# The steps without the package check; the sub-makes of CMake get their own
# job count, not a share of this make's.
build-only:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	MAKEFLAGS= cmake --build $(BUILD) -j $(JOBS)

build-asan-only:
	cmake -S . -B $(ASAN_BUILD) $(ASAN_CMAKE_FLAGS)
	MAKEFLAGS= cmake --build $(ASAN_BUILD) -j $(JOBS)

test-plain-only:
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

test-asan-only:
	cd $(ASAN_BUILD) && $(ASAN_ENV) ctest --output-on-failure -j $(TEST_JOBS) -LE no-sanitize

test-plain-and-build-asan: test-plain-only build-asan-only

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
