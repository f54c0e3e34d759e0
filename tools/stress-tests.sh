#!/usr/bin/env bash
# Runs the test suites over and over on a loaded machine, to shake out tests
# that depend on timing; not part of CI. Builds the three configurations as
# .ci/run does (plain, ASan+UBSan, TSan), then runs each suite with
# `ctest --repeat until-fail:N` while stress-ng keeps the processors busy,
# and prints one row of figures per suite.
#
#   bash tools/stress-tests.sh [SUITE...]      suites: linux asan tsan (default: all)
#
# Settings (environment):
#   STRESS_REPEAT=5       runs of each test at most (it stops at its first failure)
#   STRESS_JOBS=4         ctest -j
#   STRESS_CPU=$(nproc)   stress-ng CPU workers beside the tests; 0 for none
#   STRESS_PAIRS=0        1: run the suites two at a time instead of one by one
#   STRESS_BUILD=1        0: use the build folders as they are
#   STRESS_CTEST_ARGS=    more ctest arguments, e.g. "-R Download"
# Further CMake options for the three builds go in STRESS_CMAKE_ARGS, e.g.
# "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache".
set -euo pipefail
cd "$(dirname "$0")/.."

repeat=${STRESS_REPEAT:-5}
jobs=${STRESS_JOBS:-4}
cpu=${STRESS_CPU:-$(nproc)}
pairs=${STRESS_PAIRS:-0}
read -r -a cmake_args <<< "${STRESS_CMAKE_ARGS:-}"
read -r -a ctest_args <<< "${STRESS_CTEST_ARGS:-}"
suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=(linux asan tsan)

for s in "${suites[@]}"; do
  case $s in linux|asan|tsan) ;; *) echo "unknown suite: $s (linux, asan, tsan)" >&2; exit 2 ;; esac
done
if [ "$cpu" -gt 0 ] && ! command -v stress-ng >/dev/null; then
  echo "stress-ng is missing: apt-get install stress-ng (or STRESS_CPU=0)" >&2
  exit 2
fi

build_dir() { case $1 in linux) echo build ;; asan) echo build-asan ;; tsan) echo build-tsan ;; esac; }

if [ "${STRESS_BUILD:-1}" = 1 ]; then
  for s in "${suites[@]}"; do
    case $s in
      linux) bash tools/build.sh build "${cmake_args[@]}" ;;
      asan) bash tools/build.sh build-asan -DTARVO_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug "${cmake_args[@]}" ;;
      tsan) bash tools/build.sh build-tsan -DTARVO_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug "${cmake_args[@]}" ;;
    esac
  done
fi

out=$(mktemp -d /tmp/stress-tests.XXXXXX)
stress_pid=
sampler_pid=
cleanup() {
  [ -z "$sampler_pid" ] || kill "$sampler_pid" 2>/dev/null || true
  [ -z "$stress_pid" ] || kill "$stress_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

if [ "$cpu" -gt 0 ]; then
  stress-ng --cpu "$cpu" --quiet &
  stress_pid=$!
fi
# The one-minute load average, every five seconds, for the table.
(while :; do
   echo "$(date +%s) $(cut -d' ' -f1 /proc/loadavg)" >> "$out/load"
   sleep 5
 done) &
sampler_pid=$!

# One suite: the same labels and sanitizer options as .ci/run.
run_suite() {
  local s=$1 dir labels=() env=()
  dir=$(build_dir "$s")
  case $s in
    asan) labels=(-L 'unit|integration'); env=(ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1) ;;
    tsan) labels=(-L threaded); env=(TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1") ;;
  esac
  local start end rc=0
  start=$(date +%s)
  env "${env[@]}" bash tools/xvfb.sh \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --repeat "until-fail:$repeat" \
    "${labels[@]}" "${ctest_args[@]}" > "$out/$s.log" 2>&1 || rc=$?
  end=$(date +%s)
  echo "$start $end $rc" > "$out/$s.time"
}

echo "stress: ${suites[*]}; until-fail:$repeat, ctest -j $jobs, stress-ng --cpu $cpu, pairs $pairs; logs in $out"
if [ "$pairs" = 1 ]; then
  i=0
  while [ $i -lt ${#suites[@]} ]; do
    run_suite "${suites[$i]}" &
    first=$!
    [ $((i + 1)) -ge ${#suites[@]} ] || run_suite "${suites[$((i + 1))]}"
    wait "$first"
    i=$((i + 2))
  done
else
  for s in "${suites[@]}"; do run_suite "$s"; done
fi

# The mean and the highest one-minute load between two times.
load_between() {
  awk -v a="$1" -v b="$2" '$1 >= a && $1 <= b { n++; t += $2; if ($2 > m) m = $2 }
    END { if (n) printf "%.1f/%.1f", t / n, m; else print "-" }' "$out/load"
}

status=0
printf '\n%-6s %-8s %6s %9s %9s %14s\n' suite repeats tests failures "wall (s)" "load mean/max"
for s in "${suites[@]}"; do
  read -r start end rc < "$out/$s.time"
  log=$out/$s.log
  # ctest's summary: "NN% tests passed, F tests failed out of T".
  tests=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  failures=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed.*/\1/p' "$log" | tail -1)
  printf '%-6s %-8s %6s %9s %9s %14s\n' "$s" "$repeat" "${tests:--}" "${failures:--}" \
    $((end - start)) "$(load_between "$start" "$end")"
  [ "$rc" = 0 ] || status=1
done
for s in "${suites[@]}"; do
  if grep -q 'The following tests FAILED' "$out/$s.log"; then
    echo
    echo "$s failed:"
    sed -n '/The following tests FAILED/,$p' "$out/$s.log" | grep -E '^\s+[0-9]+ - '
  fi
done
exit $status
