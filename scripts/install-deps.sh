#!/usr/bin/env bash
# Installs, only when missing, every Debian package the project builds, tests or runs with.
# Idempotent: a machine that already has everything is left untouched and no network is used.
set -euo pipefail

packages=(
  # build tools
  build-essential cmake ninja-build ccache pkg-config git
  # window, GL context (headless through EGL on Mesa llvmpipe)
  libsdl2-dev libegl-mesa0 libgl1-mesa-dri libegl-dev libgl-dev
  # images, fonts, compression
  zlib1g-dev libpng-dev libjpeg-dev libgif-dev libfreetype-dev fonts-dejavu-core
  # audio decoding
  libogg-dev libvorbisidec-dev libalut-dev libvorbis-dev libmpg123-dev
  # MP3 encoding for generated test music
  libmp3lame-dev
  # OpenAL Soft: only the mixer benchmark links it, to compare against
  libopenal-dev
  # data formats, regular expressions, network
  libjson-c-dev libzip-dev libpcre3-dev libcurl4-openssl-dev
  # physics
  libbox2d-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz build (clang with its sanitizer and libFuzzer runtimes), the mutated-container run
  clang libclang-rt-dev python3
  # the reference interpreters the interpreter benchmark races (Lua 5.4, LuaJIT run -joff)
  lua5.4 luajit
  # the 2D runtime the sprite benchmark races
  love
)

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
