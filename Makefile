# SONDRIFT and KELP on a Debian machine:
#   make run       builds SONDRIFT and runs it (the built-in demo disc when no drive is present)
#   make install   installs the programs, libraries, header, pkg-config file and manual pages
#                  under PREFIX (default /usr/local; DESTDIR is honoured)
#   make test      builds everything and runs the tests, normally and under ASan/UBSan
#   make fuzz, make valgrind, make bench, make bench-disc: the hardening runs and the benchmarks
# Each target installs the Debian packages it needs and no others (with apt-get, through sudo
# when not root), and builds in a folder of its own.

BUILD       ?= build
TEST_BUILD  ?= build-test
SAN_BUILD   ?= build-sanitize
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX      ?= /usr/local

FUZZ_SECONDS     ?= 20
VALGRIND_ANSWERS ?= vgrun t2

# Debian packages by purpose.
RUN_PACKAGES      := cmake g++ make pkg-config libcdio-dev libdeflate-dev libcurl4-openssl-dev
TEST_PACKAGES     := libgtest-dev libgmock-dev zlib1g-dev libcdio-utils cd-paranoia cuetools sox tmux \
                     python3 man-db libdiscid-dev python3-yaml
FUZZ_PACKAGES     := clang libclang-rt-14-dev
VALGRIND_PACKAGES := valgrind
# GNU time measures the whole-disc benchmark's peak memory.
BENCH_PACKAGES    := libbenchmark-dev libsamplerate0-dev sox cd-paranoia time

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# The build's own progress only: no directory-change lines from the nested makes.
MAKEFLAGS += --no-print-directory

.PHONY: run install test test-plain test-sanitize fuzz valgrind bench bench-disc clean \
        deps-run deps-test deps-fuzz deps-valgrind deps-bench

run: deps-run
	@cmake -S . -B $(BUILD) -DSONDRIFT_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@./$(BUILD)/sondrift

install: deps-run
	@cmake -S . -B $(BUILD) -DSONDRIFT_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

test: deps-test test-plain test-sanitize

test-plain:
	cmake -S . -B $(TEST_BUILD) -DSONDRIFT_TESTS=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSONDRIFT_SANITIZE=ON -DSONDRIFT_TESTS=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

#   make fuzz [FUZZ_SECONDS=20]  builds the libFuzzer targets of fuzz/ with clang (ASan/UBSan) and
#                                runs each that long from a scratch copy of its seed corpus
fuzz: deps-fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DSONDRIFT_FUZZ=ON -DSONDRIFT_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	./fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

#   make valgrind  runs the program as `make run` builds it under valgrind on a generated disc
#                  image, with the answers VALGRIND_ANSWERS on standard input, then through its
#                  error paths; checks the WAV files too
valgrind: deps-run deps-valgrind
	cmake -S . -B $(BUILD) -DSONDRIFT_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target sondrift sondrift-disc make_test_disc
	./tests/valgrind_run $(BUILD) "$(VALGRIND_ANSWERS)"

bench: deps-bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DSONDRIFT_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	./bench/run $(BENCH_BUILD)

# The whole-disc comparison: SONDRIFT against cat and against cd-paranoia + sox.
bench-disc: deps-bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DSONDRIFT_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target sondrift make_test_disc
	./bench/full_disc $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(SAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)

# Installs those of PACKAGES that dpkg does not list as installed; when that fails, refreshes
# the package lists and tries once more.
define install-missing
@missing=""; for p in $(1); do \
  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
done; \
if [ -n "$$missing" ]; then \
  echo "installing:$$missing"; \
  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing || \
  { $(SUDO) apt-get update -q && \
    $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; }; \
fi
endef

deps-run:
	$(call install-missing,$(RUN_PACKAGES))
deps-test: deps-run
	$(call install-missing,$(TEST_PACKAGES))
deps-fuzz: deps-run
	$(call install-missing,$(FUZZ_PACKAGES))
deps-valgrind: deps-run
	$(call install-missing,$(VALGRIND_PACKAGES))
deps-bench: deps-run
	$(call install-missing,$(BENCH_PACKAGES))
