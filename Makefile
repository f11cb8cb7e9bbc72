# The two commands of the README. Each installs what it needs first.
.PHONY: run test deps build release asan fuzz fuzz-bytecode

JOBS ?= $(shell nproc)

# Let ccache share results between checkouts in different folders (CI clones
# afresh each run): paths are hashed relative to the checkout.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

deps:
	scripts/install-deps.sh

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

# Builds and runs every test, in the release build and under ASan+UBSan.
test: release asan
	ctest --preset release -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Builds and starts the runner on the default container.
run: release
	build/release/apps/runner -game build/release/gamedata/data.win

# Fuzzes the container loader for 60 seconds in a separate clang build.
fuzz: deps
	command -v clang++ >/dev/null || (apt-get update -qq && apt-get install -y -qq --no-install-recommends clang)
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZB_FUZZ=ON -DZB_TESTS=OFF -DZB_BENCH=OFF
	cmake --build build/fuzz -j $(JOBS) --target container_loader_fuzz container_loader_seeds
	mkdir -p build/fuzz/corpus/container_loader
	build/fuzz/tests/fuzz/container_loader_seeds build/fuzz/corpus/container_loader
	build/fuzz/tests/fuzz/container_loader_fuzz -max_total_time=60 build/fuzz/corpus/container_loader

# Fuzzes loading, verifying and running bytecode for FUZZ_SECONDS (default 60)
# in its own clang build with ASan and UBSan; the corpus stays in that build.
# A fatal report ends a run by unwinding, leaving what the process would have
# dropped at exit: leaks are not looked for.
FUZZ_SECONDS ?= 60
fuzz-bytecode: deps
	command -v clang++ >/dev/null || (apt-get update -qq && apt-get install -y -qq --no-install-recommends clang)
	CC=clang CXX=clang++ cmake -S . -B build/fuzz-bytecode -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZB_FUZZ=ON -DZB_TESTS=OFF -DZB_BENCH=OFF "-DCMAKE_CXX_FLAGS=-fsanitize=undefined -fno-sanitize-recover=undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=undefined"
	cmake --build build/fuzz-bytecode -j $(JOBS) --target bytecode_run_fuzz bytecode_run_seeds
	mkdir -p build/fuzz-bytecode/corpus
	build/fuzz-bytecode/tests/fuzz/bytecode_run_seeds build/fuzz-bytecode/corpus
	ASAN_OPTIONS=detect_leaks=0 build/fuzz-bytecode/tests/fuzz/bytecode_run_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -close_fd_mask=1 -artifact_prefix=build/fuzz-bytecode/ build/fuzz-bytecode/corpus
