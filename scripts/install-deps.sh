#!/usr/bin/env bash
# Installs, only when missing, the Debian packages one kind of work needs:
#   install-deps.sh run     the runner, the game and the game-data generator
#   install-deps.sh test    the above, plus the tests, the sanitizer build and the fuzzing
#   install-deps.sh bench   the above, plus the benchmarks and the programs they race
# Idempotent: a machine that already has everything is left untouched and no
# network is used.
set -euo pipefail

kind=${1:-run}

run_packages=(
  # build tools
  build-essential cmake ninja-build ccache pkg-config
  # window and GL context (headless through EGL on Mesa llvmpipe)
  libsdl2-dev libgl-dev libgl1-mesa-dri libegl-mesa0
  # images, fonts, compression
  zlib1g-dev libdeflate-dev libpng-dev libjpeg-dev libgif-dev libfreetype-dev fonts-dejavu-core
  # audio decoding; the generator encodes the game's sounds with the Vorbis encoder
  libogg-dev libvorbis-dev libmpg123-dev
  # the JSON built-ins and the generator's manifest, script regular expressions, archives, HTTP
  libjson-c-dev libpcre2-dev libzip-dev libcurl4-openssl-dev
  # rigid-body physics
  libbox2d-dev
  # the file dialogs ask the desktop portal over the session bus (GDBus)
  libglib2.0-dev
)
test_packages=(
  libgtest-dev libgmock-dev
  # MP3 encoding for generated test music
  libmp3lame-dev
  # the fuzz build (clang with its sanitizer and libFuzzer runtimes), the mutated-container run
  clang libclang-rt-dev python3
  # an X server without a screen: drawing in a real X window is tested and raced as well as offscreen
  xvfb
  # a session bus of the tests' own, for the file dialogs' portal
  dbus
  # keys typed into the X server's windows, for the dialogs the runner draws
  xdotool
  # the file-local names of each unity batch, for the check that no two meet
  universal-ctags
)
bench_packages=(
  libbenchmark-dev
  # what the benchmarks race: OpenAL Soft (the mixer), Lua 5.4 and LuaJIT (the interpreter), LÖVE (sprites)
  libopenal-dev lua5.4 luajit love
)

case "$kind" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  bench) packages=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  *) echo "usage: install-deps.sh [run|test|bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
