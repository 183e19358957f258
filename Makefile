# Two commands set everything up on a fresh Debian machine:
#   make run    builds SONDRIFT and runs it (the built-in demo disc when no drive is present)
#   make test   builds everything and runs the tests, normally and under ASan/UBSan
# Missing Debian packages are installed with apt-get (through sudo when not root).

BUILD      ?= build
SAN_BUILD  ?= build-sanitize
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

DEB_PACKAGES := cmake g++ make pkg-config libcdio-dev libdeflate-dev zlib1g-dev libgtest-dev libgmock-dev \
                libcdio-utils libbenchmark-dev libsamplerate0-dev sox cd-paranoia \
                tmux
DEB_PACKAGES += clang libclang-rt-14-dev valgrind

# GNU time measures the whole-disc benchmark's peak memory.
DEB_PACKAGES += time

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test test-plain test-sanitize deps bench clean
.PHONY: fuzz valgrind

run: deps
	cmake -S . -B $(BUILD) -DSONDRIFT_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target sondrift
	./$(BUILD)/sondrift

test: deps test-plain test-sanitize

test-plain:
	cmake -S . -B $(BUILD) -DSONDRIFT_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSONDRIFT_SANITIZE=ON -DSONDRIFT_TESTS=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSONDRIFT_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	./bench/run $(BUILD)

# The whole-disc comparison: SONDRIFT against cat and against cd-paranoia + sox.
.PHONY: bench-disc
bench-disc: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target sondrift make_test_disc
	./bench/full_disc $(BUILD)

# Installs only what dpkg does not already list as installed; when that fails, refreshes the
# package lists and tries once more.
deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing || \
	  { $(SUDO) apt-get update -q && \
	    $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; }; \
	fi

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)

# Hardening runs.
#   make fuzz [FUZZ_SECONDS=20]  builds the libFuzzer targets of fuzz/ with clang (ASan/UBSan) and
#                                runs each that long from a scratch copy of its seed corpus
#   make valgrind                runs SONDRIFT under valgrind on a generated disc image, with the
#                                answers VALGRIND_ANSWERS on standard input, then through its
#                                error paths; checks the WAV files too
FUZZ_BUILD      ?= build-fuzz
FUZZ_SECONDS    ?= 20
VALGRIND_ANSWERS ?= vgrun t2

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DSONDRIFT_FUZZ=ON -DSONDRIFT_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	./fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

valgrind: deps
	cmake -S . -B $(BUILD) -DSONDRIFT_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target sondrift make_test_disc
	./tests/valgrind_run $(BUILD) "$(VALGRIND_ANSWERS)"
