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

# Builds and starts the game on the container built into it (any other
# container plays with build/release/apps/runner -game FILE).
run: release
	build/release/apps/game

# Fuzzes each reader of untrusted input for FUZZ_SECONDS (a minute each by
# default) in a separate clang build with ASan and UBSan. Each target keeps its
# corpus in build/fuzz/corpus/NAME, starts from the seeds and regressions kept
# in tests/fuzz, and leaves what it finds in build/fuzz/artifacts/NAME.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := container_loader ini_text high_score saved_values saved_game csv base64 zlib stream ds_readers buffer_loads json_text zip_archive images input_playback font_file gamepad_mappings ogg
# A whole font file from the fonts package starts the font_file corpus (too large to keep as a seed).
FONT_SEED := /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf

fuzz: deps
	command -v clang++ >/dev/null || (apt-get update -qq && apt-get install -y -qq --no-install-recommends clang)
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZB_FUZZ=ON -DZB_TESTS=OFF -DZB_BENCH=OFF
	cmake --build build/fuzz -j $(JOBS) --target $(FUZZ_TARGETS:%=%_fuzz)
	@failed=""; \
	for name in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$name build/fuzz/artifacts/$$name; \
	  if [ $$name = font_file ] && [ -f $(FONT_SEED) ]; then cp -n $(FONT_SEED) build/fuzz/corpus/$$name/; fi; \
	  kept=""; for dir in tests/fuzz/seeds/$$name tests/fuzz/regressions/$$name; do [ -d $$dir ] && kept="$$kept $$dir"; done; \
	  echo "== $$name: $(FUZZ_SECONDS) s"; \
	  build/fuzz/tests/fuzz/$${name}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/artifacts/$$name/ build/fuzz/corpus/$$name $$kept || failed="$$failed $$name"; \
	done; \
	if [ -n "$$failed" ]; then echo "findings in:$$failed (inputs in build/fuzz/artifacts)"; exit 1; fi
	$(MAKE) --no-print-directory fuzz-bytecode

# Fuzzes loading, verifying and running bytecode for FUZZ_SECONDS in the same
# fuzz build. A fatal report ends a run by unwinding, leaving what the process
# would have dropped at exit: leaks are not looked for.
fuzz-bytecode: deps
	command -v clang++ >/dev/null || (apt-get update -qq && apt-get install -y -qq --no-install-recommends clang)
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZB_FUZZ=ON -DZB_TESTS=OFF -DZB_BENCH=OFF
	cmake --build build/fuzz -j $(JOBS) --target bytecode_run_fuzz bytecode_run_seeds
	mkdir -p build/fuzz/corpus/bytecode_run build/fuzz/artifacts/bytecode_run
	build/fuzz/tests/fuzz/bytecode_run_seeds build/fuzz/corpus/bytecode_run
	ASAN_OPTIONS=detect_leaks=0 build/fuzz/tests/fuzz/bytecode_run_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/bytecode_run/ build/fuzz/corpus/bytecode_run tests/fuzz/regressions/bytecode_run
