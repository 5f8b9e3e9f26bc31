#!/usr/bin/env bash
# The test command: installs packages, builds, starts a throw-away PostgreSQL cluster and runs
# every test. Exits non-zero when anything fails. With SANITIZE=1 the build (build-san/, or
# $BUILD_DIR) and every test run under the address and undefined-behaviour sanitizers, and any
# report of theirs fails the run. The sanitizer runtimes come with g++ (libasan8, libubsan1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install_deps.sh
if [ "${SANITIZE:-0}" = 1 ]; then
  build=${BUILD_DIR:-$root/build-san}
else
  build=${BUILD_DIR:-$root/build}
fi
SANITIZE=${SANITIZE:-0} BUILD_DIR=$build bash scripts/build.sh
if [ "${SANITIZE:-0}" = 1 ]; then
  # a report ends its program with 86; every sanitized process, the test programs' children
  # too, also writes its address and leak reports here, so that a report of a program that a
  # test ended or expected to fail still fails the run (gcc 12's undefined-behaviour runtime
  # beside the address one writes to the error output whatever log_path says)
  reports=$build/sanitizer-reports
  rm -rf "$reports"
  mkdir -p "$reports"
  asan="log_path=$reports/report:log_exe_name=1:exitcode=86:halt_on_error=1"
  export ASAN_OPTIONS="$asan:detect_leaks=1:strict_string_checks=1"
  export UBSAN_OPTIONS="exitcode=86:halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
fi
# libpq reads these itself and would hide faults in our own option strings
for v in $(env | sed -n 's/^\(PG[A-Z_]*\)=.*/\1/p'); do unset "$v"; done
source scripts/pg_cluster.sh
pg_cluster_start
status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600 || status=$?
if [ "${SANITIZE:-0}" = 1 ] && [ -n "$(ls -A "$reports")" ]; then
  for f in "$reports"/*; do
    echo "==== sanitizer report $(basename "$f")"
    cat "$f"
  done
  echo "sanitizer reports: $(ls "$reports" | wc -l) (kept in $reports)" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
