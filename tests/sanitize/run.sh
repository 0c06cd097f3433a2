#!/usr/bin/env bash
# Runs CTest in a sanitized build dir: run.sh BUILD_DIR address|thread [ctest args].
# Every report (from a test or from a program a test starts) is written to
# BUILD_DIR/sanitize-logs; the run fails when any is there, even if the test
# that caused it passed (a child's report on a stderr a test discards).
set -euo pipefail
build=$(cd "$1" && pwd)
mode=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
logs=$build/sanitize-logs
rm -rf "$logs"
mkdir -p "$logs"

case $mode in
  address)
    # Mesa unloads its driver when the last display closes, before the leak
    # check at exit: what the driver still held then shows as "<unknown
    # module>" leaks that no suppression can name. Loaded at start-up, the
    # driver stays mapped, its memory is reachable from its globals, and a
    # real leak in it is reported under its own name (see lsan.supp).
    driver=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1 || true)
    if [ -n "$driver" ]; then export LD_PRELOAD="$driver${LD_PRELOAD:+:$LD_PRELOAD}"; fi
    # verify_asan_link_order=0: the preloaded driver comes before the runtime.
    export ASAN_OPTIONS="log_path=$logs/asan:verify_asan_link_order=0:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1"
    ;;
  thread)
    export TSAN_OPTIONS="log_path=$logs/tsan:halt_on_error=1:second_deadlock_stack=1"
    ;;
  *) echo "run.sh: mode is address or thread" >&2; exit 2 ;;
esac

status=0
(cd "$build" && ctest --output-on-failure "$@") || status=$?
reports=("$logs"/*)
if [ -e "${reports[0]}" ]; then
  for r in "${reports[@]}"; do echo "=== $r"; cat "$r"; done
  echo "run.sh: ${#reports[@]} sanitizer report(s) in $logs" >&2
  status=1
fi
exit $status
