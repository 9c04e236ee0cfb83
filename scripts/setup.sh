#!/usr/bin/env bash
# Builds morvane in Release, installs the VST3 and LV2 bundles for the current user and opens the
# Standalone app. Extra arguments go to CMake, e.g. -DMORVANE_JUCE_DIR=$HOME/JUCE.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
morvaneRunAsInvokingUser "$0" "$@"

morvaneInstallDependencies
morvaneConfigure "$morvaneBuildDir" "$@"
cmake --build "$morvaneBuildDir" --target morvane_All

artefacts=$morvaneBuildDir/morvane_artefacts/Release

installBundle ()
{
    local bundle=$1 folder=$2
    local target
    target=$folder/$(basename "$bundle")

    mkdir -p "$folder"
    rm -rf "$target"
    cp -R "$bundle" "$target"
    echo "Installed $target"
}

echo
installBundle "$artefacts/VST3/morvane.vst3" "$HOME/.vst3"
installBundle "$artefacts/LV2/morvane.lv2" "$HOME/.lv2"

app=$artefacts/Standalone/morvane

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
    echo "Opening the Standalone app: $app"
    setsid -f "$app" >/dev/null 2>&1
else
    echo "No display here. Rescan plug-ins in your host, or start the Standalone app from a desktop session:"
    echo "    $app"
fi
