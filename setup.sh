#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that building, testing and the
# tools need. Does nothing when all of them are present.
set -euo pipefail

packages=(
    cmake
    ninja-build
    g++
    make
    libgtest-dev
    libgmock-dev
    libjpeg-turbo-progs
    libjpeg62-turbo-dev
    clang
    libclang-rt-14-dev
    python3
    zlib1g-dev
    # The Windows target: the cross compiler of the posix thread model, its
    # zlib, GoogleTest's sources to build with it, and Wine to run the tests
    # (Debian's wine64 puts its loader in /usr/lib/wine).
    g++-mingw-w64-x86-64-posix
    # Its runtime's licence notice, which the Windows install step ships.
    mingw-w64-x86-64-dev
    libz-mingw-w64-dev
    googletest
    wine64
    # The driver DLL's binary type library: the cross IDL compiler and the
    # base IDL files that its library imports.
    mingw-w64-tools
    libwine-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "setup: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
