#!/usr/bin/env bash
# Installs the Debian 12 packages that morvane needs for each purpose named as an argument:
#   build        build the plug-in and run its Standalone app (setup.sh)
#   test         besides build: the tests, the sanitizer builds and the fuzzer (test.sh, render-screenshots.sh)
#   workstation  other vendors' LV2 plug-ins in /usr/lib/lv2, as on a mix engineer's machine (test.sh in CI only)
# Does nothing when all of them are present, so a second run costs no apt call.
set -euo pipefail

buildPackages=(
    g++ cmake ninja-build pkgconf ccache
    juce-modules-source
    fonts-dejavu-core fontconfig-config
)
# Without fonts that fontconfig finds, JUCE draws no text at all. setup.sh and test.sh share one build folder,
# which ccache must compile through from the start: a compiler launcher added later changes every compile command.

testPackages=(
    libgtest-dev
    xvfb xauth
    xdotool imagemagick
    clang libclang-rt-14-dev llvm lld
)
# llvm brings llvm-symbolizer: without it sanitizer reports have no function names and leak suppressions cannot match.
# lld links the sanitizer build's programs and plug-ins, which carry debug line tables, several times faster than ld.

workstationPackages=(
    x42-plugins lsp-plugins-lv2
)

if [[ $# -eq 0 ]]; then
    echo "Usage: $0 build|test|workstation..." >&2
    exit 2
fi

packages=()
for purpose in "$@"; do
    case $purpose in
        build) packages+=("${buildPackages[@]}") ;;
        test) packages+=("${testPackages[@]}") ;;
        workstation) packages+=("${workstationPackages[@]}") ;;
        *) echo "Unknown purpose '$purpose': build, test or workstation" >&2; exit 2 ;;
    esac
done

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    echo "No apt on this system: install the equivalents of these Debian packages yourself: ${packages[*]}" >&2
    exit 1
fi

missing=()
for package in "${packages[@]}"; do
    if [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) != installed ]]; then
        missing+=("$package")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

if [[ $EUID -eq 0 ]]; then
    asRoot=()
elif command -v sudo >/dev/null; then
    asRoot=(sudo)
else
    echo "Missing Debian packages, and no sudo to install them; as root run:" >&2
    echo "    apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
"${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
