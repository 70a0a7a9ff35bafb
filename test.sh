#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan, and runs every test.
# Beside it an optimised build of just the race tests (build-rel) rides the whole robot races, which
# take minutes each even there; each race is one process, so they run side by side.
# GL tests draw for real on Mesa's llvmpipe, each set of tests on an Xvfb display of its own (the
# sanitized tests on $DISPLAY when there is one).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
build=build-test
races=build-rel
jobs=$(nproc)

xvfb_pids=()
scratches=()
race_pids=()
cleanup()
{
  for p in "${race_pids[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null; done
  for p in "${xvfb_pids[@]}"; do kill "$p" 2>/dev/null; done
  for s in "${scratches[@]}"; do rm -rf "$s"; done
  true
}
trap cleanup EXIT

# Starts an Xvfb on the first free display from 90 and sets `display` to it.
start_xvfb()
{
  display=
  for n in $(seq 90 130); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    local pid=$!
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
      xvfb_pids+=("$pid")
      display=":$n"
      return 0
    fi
  done
  # Without a display the GL tests would only skip: that is a failed run, not a green one.
  echo "test.sh: could not start Xvfb" >&2
  exit 1
}

# Tests keep their scratch files in a folder of one ctest run; anything left there afterwards is a fault.
new_scratch()
{
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/skarvel-test-run-XXXXXX")
  scratches+=("$scratch")
}
left_behind()
{
  local left
  left=$(ls -A "$1")
  [ -z "$left" ] && return 1
  echo "test.sh: the tests left files behind in the temporary folder:" >&2
  echo "$left" | head -20 >&2
}

export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
# use_tls=0: scanning the GL driver's dynamic thread-local storage crashes the leak checker's tracer.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0:use_tls=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The race build first: its races are the longest part of the run, so they start as soon as it is
# built and ride while the sanitized build compiles and its tests run. Release keeps the project's
# -ffp-contract=off; the sanitizers are off.
cmake -S . -B "$races" -DCMAKE_BUILD_TYPE=Release -DSKARVEL_RACES_ONLY=ON >/dev/null
cmake --build "$races" -j"$jobs" --target test_races test_program
# Races through the race functions side by side; the program driven by keys alone (one keyboard per
# X server), each on a display of its own. Verbose: the races print their lap figures.
start_xvfb
new_scratch
( DISPLAY=$display TMPDIR=$scratch exec setsid ctest --test-dir "$races" -LE x_input -j"$jobs" -V \
    >"$races/races.log" 2>&1 ) &
race_pids+=($!)
race_scratches=("$scratch")
start_xvfb
new_scratch
( DISPLAY=$display TMPDIR=$scratch exec setsid ctest --test-dir "$races" -L x_input -V \
    --repeat until-pass:2 >"$races/program-races.log" 2>&1 ) &
race_pids+=($!)
race_scratches+=("$scratch")

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$jobs"
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
  export DISPLAY=$display
fi
status=0
new_scratch
# A test that fails once is run once more: a few X-server input tests share the one pointer and focus.
TMPDIR="$scratch" ctest --test-dir "$build" --output-on-failure -j"$jobs" --repeat until-pass:2 || status=$?
if left_behind "$scratch"; then [ "$status" -ne 0 ] || status=1; fi

# The whole races: their results once they are done.
for i in 0 1; do
  race_status=0
  wait "${race_pids[$i]}" || race_status=$?
  log=$races/$([ "$i" = 0 ] && echo races.log || echo program-races.log)
  echo "---- whole races ($log) ----"
  cat "$log"
  [ "$race_status" -eq 0 ] || status=$race_status
  if left_behind "${race_scratches[$i]}"; then [ "$status" -ne 0 ] || status=1; fi
done
race_pids=()
exit "$status"
