# The two commands of the README. Each installs what it needs first.
.PHONY: run test bench deps deps-run deps-bench game release asan fuzz fuzz-build fuzz-kept install

JOBS ?= $(shell nproc)

# Let ccache share results between checkouts in different folders (CI clones
# afresh each run): paths are hashed relative to the checkout.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

# The packages each kind of work needs: running, testing, benchmarking.
deps-run:
	scripts/install-deps.sh run

deps:
	scripts/install-deps.sh test

deps-bench:
	scripts/install-deps.sh bench

# The runner, the game and the game-data generator alone: no tests, no
# benchmarks, and warnings stay warnings on a compiler newer than ours.
game: deps-run
	cmake --preset game
	cmake --build --preset game -j $(JOBS)

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

# Builds and runs every test, in the release build and under ASan+UBSan, runs
# each release test program once more with many tests in one process (about
# fifty a process, every Nth test of the larger programs, so state a test
# leaves behind shows), and each quick one twice over in one process in
# shuffled order (so a test that holds only once, or only after another,
# shows), then fuzzes every fuzz target briefly from its kept inputs; the
# whole-game test (release) runs beside it all from the start, its account in
# build/release/whole-game.log. Stopped with INT or TERM, it ends every pass
# (scripts/run-tests.sh).
test: release asan
	scripts/run-tests.sh $(JOBS)

# Builds and starts the game on the container built into it (any other
# container plays with build/game/bin/runner -game FILE).
run: game
	build/game/bin/game

# Installs the runner, the game and the game's data under PREFIX.
PREFIX ?= /usr/local
install: game
	cmake --install build/game --prefix $(PREFIX)

# Builds the benchmarks and runs each, next to the programs they race (LÖVE,
# Lua 5.4, LuaJIT, OpenAL Soft) in the same run; reports land in build/bench/reports.
bench: deps-bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	scripts/run-benchmarks.sh build/bench

# Fuzzes each reader of untrusted input, and the running of verified bytecode,
# in a separate clang build with ASan and UBSan: FUZZ_JOBS targets at a time,
# each for FUZZ_SECONDS, the slow ones (whole containers, saved games, bytecode
# runs, font files, the EXTN chunk in its container: each input costs many times
# more) for FUZZ_SLOW_SECONDS. Every target
# runs whatever the others find; the summary at the end lists every finding
# (the input in build/fuzz/artifacts/NAME, the log in build/fuzz/logs/NAME.log)
# and the run fails if there is any. Each target keeps its corpus in
# build/fuzz/corpus/NAME and starts from the seeds and regressions kept in
# tests/fuzz/seeds/NAME and tests/fuzz/regressions/NAME; a target is a folder
# of tests/fuzz/seeds.
FUZZ_SECONDS ?= 120
FUZZ_SLOW_SECONDS ?= $(shell echo $$(( $(FUZZ_SECONDS) * 3 )))
FUZZ_JOBS ?= 4
FUZZ_TARGETS ?= $(notdir $(wildcard tests/fuzz/seeds/*))
# The pass over the kept inputs that `make test` ends with: a few seconds each.
FUZZ_KEPT_SECONDS ?= 5

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZB_FUZZ=ON -DZB_TESTS=OFF -DZB_BENCH=OFF
	cmake --build build/fuzz -j $(JOBS) --target $(FUZZ_TARGETS:%=%_fuzz)

fuzz: fuzz-build
	scripts/run-fuzz-targets.sh $(FUZZ_SECONDS) $(FUZZ_SLOW_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

fuzz-kept: fuzz-build
	FUZZ_CORPUS=kept scripts/run-fuzz-targets.sh $(FUZZ_KEPT_SECONDS) $(FUZZ_KEPT_SECONDS) $(JOBS) $(FUZZ_TARGETS)
