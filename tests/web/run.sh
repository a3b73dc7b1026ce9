#!/bin/sh
# The browser tests: builds the page (scripts/web.sh), installs Chromium and
# playwright-core where they are missing, and runs the tests in headless
# Chromium against the page served on 127.0.0.1. With --figures it prints
# the page's figures instead (tests/web/figures.mjs: transfer, time to the
# title, CPU beside an idle and a bare page, a frame's cost), and with
# --lighthouse Lighthouse's scores for a phone and a desktop.
set -eu
cd "$(dirname "$0")/../.."
# A Node.js installed some other way is used as it is.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    scripts/deps.sh node
fi
scripts/deps.sh browser
scripts/web.sh --build-only
# The demo corpus test compares the page's digests with this native tool.
cmake --build build/web-native -j"$(nproc)" --target digest_compare >/dev/null
# The board tests serve the page from the real server (the plain build).
if [ -z "${BRODENHAIM_SERVER_EXE:-}" ]; then
    scripts/deps.sh server
    CXX=g++ cmake -S . -B build/gcc -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/gcc -j"$(nproc)" --target brodenhaim-server brodenhaim-verify >/dev/null
fi
cd tests/web
if ! cmp -s package-lock.json node_modules/.installed-lock 2>/dev/null; then
    npm ci --no-audit --no-fund
    cp package-lock.json node_modules/.installed-lock
fi
if [ "${1:-}" = --figures ]; then
    exec node figures.mjs
fi
if [ "${1:-}" = --lighthouse ]; then
    (cd lighthouse && npm ci --no-audit --no-fund >/dev/null)
    exec node lighthouse.mjs
fi
# One file at a time: some tests measure the frame rate.
exec node --test --test-concurrency=1 ./*.test.mjs
