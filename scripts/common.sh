# shellcheck shell=bash
# Sourced by setup.sh and test.sh: where things are and how a Release build is configured.

morvaneRoot=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck disable=SC2034 # read by the scripts that source this file
morvaneBuildDir=${MORVANE_BUILD_DIR:-$morvaneRoot/build}

# The purposes of install-deps.sh whose packages the sourcing script needs: build, unless it names more.
morvaneDependencies=(build)

morvaneInstallDependencies ()
{
    "$morvaneRoot/scripts/install-deps.sh" "${morvaneDependencies[@]}"
}

# Started through sudo, a script installs the packages as root and then runs again as the user who
# called sudo, so that the build folder and the installed plug-ins belong to that user, not to root.
morvaneRunAsInvokingUser ()
{
    if [[ $EUID -eq 0 && -n ${SUDO_USER:-} && $SUDO_USER != root ]]; then
        morvaneInstallDependencies
        exec runuser -u "$SUDO_USER" -- "$@"
    fi
}

# Usage: morvaneConfigure <build folder> [extra CMake arguments...]
morvaneConfigure ()
{
    local buildDir=$1
    shift
    local launcher=()

    if command -v ccache >/dev/null; then
        # juce_core embeds the build time, which would otherwise defeat the cache.
        export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$morvaneRoot}
        export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros}
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi

    cmake -S "$morvaneRoot" -B "$buildDir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
}
