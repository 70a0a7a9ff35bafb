#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan, and runs every test.
# GL tests draw for real on Mesa's llvmpipe: an Xvfb display is started when there is none.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n"; break; fi
    xvfb_pid=
  done
  # Without a display the GL tests would only skip: that is a failed run, not a green one.
  if [ -z "${DISPLAY:-}" ]; then echo "test.sh: could not start Xvfb" >&2; exit 1; fi
fi
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
# use_tls=0: scanning the GL driver's dynamic thread-local storage crashes the leak checker's tracer.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0:use_tls=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Tests keep their scratch files in a folder of this run; anything left there afterwards is a fault.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/skarvel-test-run-XXXXXX")
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$scratch"; true; }
status=0
# A test that fails once is run once more: a few X-server input tests share the one pointer and focus.
TMPDIR="$scratch" ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --repeat until-pass:2 || status=$?
left=$(ls -A "$scratch")
if [ -n "$left" ]; then
  echo "test.sh: the tests left files behind in the temporary folder:" >&2
  echo "$left" | head -20 >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
