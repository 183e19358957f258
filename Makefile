# SONDRIFT and KELP on a Debian machine:
#   make run       builds SONDRIFT and runs it (the built-in demo disc when no drive is present)
#                  in BUILD/run/, so that the WAV it writes lands there and not in the sources
#   make install   installs the programs, libraries, header, pkg-config file and manual pages
#                  under PREFIX (default /usr/local; DESTDIR is honoured)
#   make uninstall removes exactly the files make install writes under PREFIX (and DESTDIR)
#   make test      builds everything and runs the tests, normally, under ASan/UBSan and under
#                  ThreadSanitizer (make test-thread: the chunk writes run on a thread of their own)
#   make fuzz, make valgrind, make bench, make bench-disc, make bench-rip: the hardening runs and
#                  the benchmarks
# Each target installs the Debian packages it needs and no others (with apt-get, through sudo
# when not root), and builds in a folder of its own.

BUILD       ?= build
TEST_BUILD  ?= build-test
SAN_BUILD   ?= build-sanitize
TSAN_BUILD  ?= build-tsan
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX      ?= /usr/local

# Build folders may be relative to the sources or absolute (BUILD=/tmp/sondrift-build).
BUILD_DIR := $(abspath $(BUILD))

FUZZ_SECONDS     ?= 20
FUZZ_JOBS        ?= 4
ROUNDS           ?= 11
VALGRIND_ANSWERS ?= vgrun t2

# Debian packages by purpose.
RUN_PACKAGES      := cmake g++ make pkg-config libcdio-dev libdeflate-dev libcurl4-openssl-dev libdiscid-dev libflac-dev
TEST_PACKAGES     := libgtest-dev libgmock-dev zlib1g-dev libcdio-utils cd-paranoia cuetools sox tmux \
                     cdrdao icedax whipper iproute2 \
                     python3 man-db python3-yaml flac python3-libdiscid
FUZZ_PACKAGES     := clang libclang-rt-14-dev
VALGRIND_PACKAGES := valgrind
# GNU time measures the whole-disc benchmark's peak memory.
BENCH_PACKAGES    := libbenchmark-dev libsamplerate0-dev sox cd-paranoia time flac

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# The build's own progress only: no directory-change lines from the nested makes.
MAKEFLAGS += --no-print-directory

.PHONY: run install uninstall program-build test test-plain test-sanitize test-thread fuzz valgrind bench bench-disc bench-rip \
        clean deps-run deps-test deps-fuzz deps-valgrind deps-bench

# The build that run, install and uninstall use.
program-build: deps-run
	@cmake -S . -B "$(BUILD_DIR)" -DSONDRIFT_TESTS=OFF >/dev/null
	@cmake --build "$(BUILD_DIR)" -j $(JOBS)

run: program-build
	@mkdir -p "$(BUILD_DIR)/run"
	@cd "$(BUILD_DIR)/run" && "$(BUILD_DIR)/sondrift"

# ld.so finds a new library in a system folder only once its cache is rebuilt; a staged
# (DESTDIR) or private prefix needs nothing, the programs find theirs by their run path.
define ldconfig-note
@case "$(DESTDIR):$(abspath $(PREFIX))" in \
  :/usr|:/usr/local) echo "$(PREFIX) is a system prefix: run 'sudo ldconfig' $(1)";; \
esac
endef

install: program-build
	DESTDIR="$(DESTDIR)" cmake --install "$(BUILD_DIR)" --prefix "$(PREFIX)"
	$(call ldconfig-note,so that other programs find libkelp.so.1)

# What to remove is what the install writes: the build's install rules staged in a scratch
# folder, each file (and link) of it removed from the real place. Folders are left.
uninstall:
	@[ -f "$(BUILD_DIR)/cmake_install.cmake" ] || $(MAKE) program-build
	@stage=$$(mktemp -d "$${TMPDIR:-/tmp}/sondrift-uninstall-XXXXXX") && trap 'rm -rf "$$stage"' EXIT && \
	  DESTDIR="$$stage" cmake --install "$(BUILD_DIR)" --prefix "$(PREFIX)" >/dev/null && \
	  (cd "$$stage" && find . ! -type d | sort) | while IFS= read -r file; do \
	    target="$(DESTDIR)/$${file#./}"; \
	    if [ -e "$$target" ] || [ -L "$$target" ]; then rm -f "$$target" && echo "-- Removed: $$target"; fi; \
	  done
	$(call ldconfig-note,so that the loader forgets libkelp.so.1)

test: deps-test test-plain test-sanitize test-thread

test-plain:
	cmake -S . -B $(TEST_BUILD) -DSONDRIFT_TESTS=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSONDRIFT_SANITIZE=ON -DSONDRIFT_TESTS=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# A kernel whose address randomization is wider than the ThreadSanitizer runtime supports stops
# every program at start; that is said, and the suite is not run.
test-thread:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSONDRIFT_TSAN=ON -DSONDRIFT_TESTS=ON >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	@if ! $(TSAN_BUILD)/sondrift --version >/dev/null 2>$(TSAN_BUILD)/start.err && \
	    grep -q ThreadSanitizer $(TSAN_BUILD)/start.err; then \
	  echo "test-thread: ThreadSanitizer cannot start here: $$(grep -m1 ThreadSanitizer $(TSAN_BUILD)/start.err)"; \
	else \
	  cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j $(JOBS); \
	fi

#   make fuzz [FUZZ_SECONDS=20] [FUZZ_JOBS=4]  builds the libFuzzer targets of fuzz/ with clang
#                                (ASan/UBSan) and, FUZZ_JOBS at a time,
#                                runs each that long from a scratch copy of its seed corpus
fuzz: deps-fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DSONDRIFT_FUZZ=ON -DSONDRIFT_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	FUZZ_JOBS=$(FUZZ_JOBS) ./fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

#   make valgrind  runs the program as `make run` builds it under valgrind on a generated disc
#                  image, with the answers VALGRIND_ANSWERS on standard input, then through its
#                  error paths; checks the WAV files too
valgrind: deps-run deps-valgrind
	cmake -S . -B "$(BUILD_DIR)" -DSONDRIFT_TESTS=OFF >/dev/null
	cmake --build "$(BUILD_DIR)" -j $(JOBS) --target sondrift sondrift-disc make_test_disc
	./tests/valgrind_run "$(BUILD_DIR)" "$(VALGRIND_ANSWERS)"

bench: deps-bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DSONDRIFT_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	./bench/run $(BENCH_BUILD)

#   make bench-rip [ROUNDS=11]   sondrift-disc against the sondrift runs inside it, and its peak
#                                memory on a 99-track disc with --test
bench-rip: deps-bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DSONDRIFT_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target sondrift sondrift-disc make_test_disc run_timer
	./bench/disc_rip $(BENCH_BUILD) $(ROUNDS)

#   make bench-disc [ROUNDS=11]  the whole-disc comparison, in paired rounds: SONDRIFT against cat,
#                                dd, the floor program bench/floor_rip and cd-paranoia + sox
bench-disc: deps-bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DSONDRIFT_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target sondrift make_test_disc floor_rip
	./bench/full_disc $(BENCH_BUILD) $(ROUNDS)

clean:
	rm -rf "$(BUILD_DIR)" "$(TEST_BUILD)" "$(SAN_BUILD)" "$(TSAN_BUILD)" "$(BENCH_BUILD)" "$(FUZZ_BUILD)"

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
