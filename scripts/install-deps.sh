#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and fuzzing morvane need.
# Does nothing when all of them are present, so a second run costs no apt call.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkgconf git ccache
    juce-modules-source
    libgtest-dev libbenchmark-dev
    xvfb xauth
    xdotool imagemagick
    fonts-dejavu-core fontconfig-config
    clang libclang-rt-14-dev llvm lld
    x42-plugins lsp-plugins-lv2
)
# llvm brings llvm-symbolizer: without it sanitizer reports have no function names and leak suppressions cannot match.
# lld links the sanitizer build's programs and plug-ins, which carry debug line tables, several times faster than ld.
# x42-plugins and lsp-plugins-lv2 put LV2 bundles in /usr/lib/lv2, as on a mix engineer's machine, so every run
# proves that the host tests hold with other plug-ins installed.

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
