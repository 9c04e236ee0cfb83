#!/usr/bin/env bash
# Renders the window to PNG, offscreen, in every layout mode and theme and with the edit pane open, while a steady
# -12 dBFS sine and a host at 120 BPM, bar 12 beat 3 go through the processor. The full set goes to
# <build folder>/screenshots; the pictures that the README shows are copied into docs/images. Run it after changing
# the look of the window and commit docs/images. Extra arguments go to CMake.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# The renderer is built with the tests.
morvaneDependencies=(build test)
morvaneRunAsInvokingUser "$0" "$@"

readmePictures=(custom-midnight mini-tile-sunset sidebar-forest top-strip-warm edit-pane-760x720-warm)

morvaneInstallDependencies
morvaneConfigure "$morvaneBuildDir" "$@"
cmake --build "$morvaneBuildDir" --target morvane_render_screenshots

allPictures=$morvaneBuildDir/screenshots
rm -rf "$allPictures"
"$morvaneBuildDir/morvane_render_screenshots" "$allPictures" >/dev/null
echo "Rendered every picture into $allPictures"

mkdir -p "$morvaneRoot/docs/images"
for picture in "${readmePictures[@]}"; do
    cp "$allPictures/$picture.png" "$morvaneRoot/docs/images/"
    echo "Updated docs/images/$picture.png"
done
