#!/bin/sh
# Builds the Debian packages, the game's and the leaderboard server's, as a
# distribution builds them: Debian's build flags (dpkg-buildflags, with all
# the hardening), warnings that do not stop the build, no DOS programs,
# tools or tests, every program linked to the system's shared libraries
# (the verifier too), and the date of the last commit for every file's
# time, so that two builds of one commit give the same packages.
# Usage: scripts/package.sh BUILD_DIR [CMAKE_OPTION...]   (the .debs in BUILD_DIR)
# -DBRODENHAIM_SERVER_SITE=DIR puts a built page (scripts/web.sh --build-only:
# build/web/site) in the server's package, served at /.
set -eu
cd "$(dirname "$0")/.."
build="${1:?usage: scripts/package.sh BUILD_DIR [CMAKE_OPTION...]}"
shift
scripts/deps.sh build window server package git

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || echo 0)"
fi
export SOURCE_DATE_EPOCH
DEB_BUILD_MAINT_OPTIONS="${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}"
export DEB_BUILD_MAINT_OPTIONS
eval "$(dpkg-buildflags --export=sh)"
export CPPFLAGS CXXFLAGS LDFLAGS

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRODENHAIM_WERROR=OFF -DBRODENHAIM_DOS=OFF \
    -DBRODENHAIM_TOOLS=OFF -DBRODENHAIM_TESTS=OFF -DBRODENHAIM_STATIC_VERIFIER=OFF "$@" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/brodenhaim_*.deb "$build"/brodenhaim-server_*.deb
