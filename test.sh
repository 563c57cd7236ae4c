#!/usr/bin/env bash
# Builds the engine, quillfin-tool and every test program, then runs every test.
# Extra arguments go to cmake, e.g. ./test.sh -DQUILLFIN_M32=ON for the i386 build.
# The build folder is build/ (or $QUILLFIN_BUILD); $QUILLFIN_JOBS sets the parallel jobs;
# $QUILLFIN_TEST_FILTER, when set, is a CTest name pattern that picks the tests to run.
# The tests are switched on whatever an earlier configure cached in the folder (the
# engine-only build command caches QUILLFIN_TESTS=OFF), and a run that finds no tests fails.
set -euo pipefail
cd "$(dirname "$0")"
build="${QUILLFIN_BUILD:-build}"
jobs="${QUILLFIN_JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" -DQUILLFIN_TESTS=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" ${QUILLFIN_TEST_FILTER:+-R "$QUILLFIN_TEST_FILTER"}
