# The two commands of the README. Each installs what it needs first.
.PHONY: run test deps build release asan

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
