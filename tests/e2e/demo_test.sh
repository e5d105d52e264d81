#!/usr/bin/env bash
# scripts/demo run with the programs of an existing build (no setup, no
# build), everything it makes kept under one temporary folder.
#
#   demo_test.sh once BUILD_DIR     --once ends by itself with exit 0 after
#                                   every counter printed its tickets, each
#                                   ticket saved, previewed and shown
#   demo_test.sh sigterm BUILD_DIR  the running demo takes a new order and
#                                   prints it, then SIGTERM (what Ctrl+C
#                                   does) stops it with exit 0
#
# Both check that nothing the demo started is left running.
set -uo pipefail
[ $# -eq 2 ] || {
  echo "usage: $0 once|sigterm BUILD_DIR" >&2
  exit 2
}
mode=$1
build=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/pos-demo-test.XXXXXX")
mkdir -p "$work/tmp"
# The private CUPS runs its backends as lp, which must reach the spool.
chmod 755 "$work" "$work/tmp"
run=$work/run
out=$work/out.txt
err=$work/err.txt
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

demo_pid=""
finish() {
  if [ -n "$demo_pid" ]; then
    kill -TERM "$demo_pid" 2>/dev/null
    wait "$demo_pid" 2>/dev/null
  fi
  if [ "$failures" -gt 0 ]; then
    echo "---- demo stdout" >&2
    cat "$out" >&2 2>/dev/null
    echo "---- demo stderr" >&2
    cat "$err" >&2 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT

# The demo's servers go to TMPDIR: inside $work too.
export TMPDIR=$work/tmp POS_BUILD_DIR=$build POS_DEMO_RUN_DIR=$run
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY

# Processes whose command line or working folder lies under $work.
leftovers() {
  local p cmd cwd
  for p in /proc/[0-9]*; do
    [ "${p#/proc/}" = "$$" ] && continue
    cmd=$(tr "\0" " " 2>/dev/null <"$p/cmdline") || continue
    cwd=$(readlink "$p/cwd" 2>/dev/null) || cwd=""
    if [[ "$cmd" == *"$work"* || "$cwd" == "$work"* ]]; then
      echo "${p#/proc/} $cmd"
    fi
  done
}

check_nothing_left() {
  local left
  left=$(leftovers)
  [ -z "$left" ] || fail "left running: $left"
  left=$(find "$work/tmp" -mindepth 1 -maxdepth 1)
  [ -z "$left" ] || fail "left behind in TMPDIR: $left"
}

queues=([1]=cozinha [2]=bar [3]=pizzaria [4]=sobremesas [5]=lanches)

# Every counter of the demo restaurant has items waiting at the start. Each
# job saved must have its preview file and its preview on the terminal,
# under its counter's name; every ticket is the restaurant's, for its
# counter, and ends with a paper cut.
check_tickets() {
  local n q bins txt shown f
  for n in 1 2 3 4 5; do
    q=${queues[$n]}
    bins=$(find "$run/balcao$n" -name 'job-*.bin' 2>/dev/null | wc -l)
    [ "$bins" -ge 1 ] || fail "$q: no ticket printed"
    for f in "$run/balcao$n"/job-*.bin; do
      [ -e "$f" ] || continue
      txt=${f%.bin}.txt
      [ -s "$txt" ] || fail "$q: $(basename "$f") has no preview file"
      grep -q "^BALCAO: $n\$" "$txt" || fail "$q: $(basename "$txt") lacks \"BALCAO: $n\""
      grep -q "Cantina São Jorge" "$txt" || fail "$q: $(basename "$txt") lacks the restaurant's name"
      grep -qF "[corte" "$txt" || fail "$q: $(basename "$txt") is not cut"
    done
    shown=$(grep -c "^$q *| -- .*/balcao$n/job-[0-9]*\.bin" "$out")
    [ "$shown" = "$bins" ] || fail "$q: $bins tickets printed, $shown shown on the terminal"
  done
}

case "$mode" in
  once)
    "$root/scripts/demo" --once --timeout 200 >"$out" 2>"$err"
    rc=$?
    [ "$rc" = 0 ] || fail "scripts/demo --once exited with $rc"
    check_tickets
    # What the restaurant's data holds: a grouped table ticket with the
    # cancelled item's banner, a pizza's three flavours and two crusts, and
    # the on-line order held by its channel never printed. Expanded text is
    # previewed one character per two columns.
    grep -q "P E D I D O   C A N C E L A D O" "$run"/balcao1/job-*.txt ||
      fail "cozinha: no cancelled-item banner"
    grep -q "1 / 3   :   P o r t u g u e s a" "$run"/balcao3/job-*.txt ||
      fail "pizzaria: no three-flavour pizza"
    grep -q "B O R D A   1 / 2   :   C h e d d a r" "$run"/balcao3/job-*.txt ||
      fail "pizzaria: no half crust"
    if grep -q "P e t i t" "$run"/balcao4/job-*.txt; then
      fail "sobremesas: the on-line order held by its channel was printed"
    fi
    grep -q "every waiting item is printed" "$out" || fail "no end-of-round message"
    ;;
  sigterm)
    "$root/scripts/demo" >"$out" 2>"$err" &
    demo_pid=$!
    # The first new order (a bar item no seeded ticket has) arrives 15 s
    # after the start and prints at the next cycle.
    printed=0
    for ((i = 0; i < 1200; i++)); do
      if ! kill -0 "$demo_pid" 2>/dev/null; then
        fail "the demo ended by itself"
        break
      fi
      if grep -qs "C h o p e   3 0 0   m l" "$run"/balcao2/job-*.txt; then
        printed=1
        break
      fi
      sleep 0.1
    done
    [ "$printed" = 1 ] || fail "the new order was not printed within 120 s"
    grep -q "new order: table 05" "$out" || fail "the new order was not announced"
    kill -TERM "$demo_pid"
    stopped=0
    for ((i = 0; i < 600; i++)); do
      if ! kill -0 "$demo_pid" 2>/dev/null; then
        stopped=1
        break
      fi
      sleep 0.1
    done
    if [ "$stopped" = 1 ]; then
      wait "$demo_pid"
      rc=$?
      demo_pid=""
      [ "$rc" = 0 ] || fail "the demo exited with $rc after SIGTERM"
    else
      fail "the demo did not stop within 60 s of SIGTERM"
    fi
    check_tickets
    ;;
  *)
    echo "usage: $0 once|sigterm BUILD_DIR" >&2
    exit 2
    ;;
esac

check_nothing_left
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "demo $mode: all checks passed"
