#!/usr/bin/env bash
# Runs a command with the modem simulator on its far end.
#
#   with-modemsim.sh --sim PATH [--ports N] [--first-com K] [--links DIR] [--csca NUMBER]
#                    [--record FILE] -- CMD...
#
# Starts the simulator, waits (at most 10 s) until it is up, then runs CMD with
#   MORVIK_SIM_CONTROL=127.0.0.1:<port>      its control socket
#   MORVIK_SIM_DEVICES="1=/dev/pts/5;2=..."  COM number = pty slave, per modem
#   MORVIK_SIM_RECORD=<file>                 its record (JSON Lines)
#   MORVIK_SIM_LINKS=<dir>                   with --links: DIR, where COM<k> stays the name
#                                            of modem k across a replug
# stops the simulator and exits with CMD's exit code. When CMD fails, the end of the
# record is shown; when the simulator dies under a passing CMD, that is a failure too.
set -uo pipefail

sim= ports=1 first_com=1 links= csca= record=
while [ $# -gt 0 ]; do
  case $1 in
    --sim) sim=$2; shift 2 ;;
    --ports) ports=$2; shift 2 ;;
    --first-com) first_com=$2; shift 2 ;;
    --links) links=$2; shift 2 ;;
    --csca) csca=$2; shift 2 ;;
    --record) record=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "with-modemsim.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -z "$sim" ] || [ $# -eq 0 ]; then
  echo "usage: with-modemsim.sh --sim PATH [--ports N] [--first-com K] [--links DIR] -- CMD..." >&2
  exit 2
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/modemsim.XXXXXX")
[ -n "$record" ] || record=$tmp/record.jsonl
args=(--ports "$ports" --first-com "$first_com" --control-port 0 --exit-with-parent
      --ready-file "$tmp/ready" --record "$record")
[ -n "$links" ] && args+=(--links "$links")
[ -n "$csca" ] && args+=(--csca "$csca")

"$sim" "${args[@]}" >"$tmp/sim.log" 2>&1 </dev/null &
sim_pid=$!

stop_sim() {
  [ -n "${sim_pid:-}" ] || return 0
  if kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$sim_pid" 2>/dev/null
  fi
  wait "$sim_pid" 2>/dev/null
  sim_status=$?
  sim_pid=
}
trap 'stop_sim; rm -rf "$tmp"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

for _ in $(seq 100); do
  [ -f "$tmp/ready" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -f "$tmp/ready" ]; then
  echo "with-modemsim.sh: the simulator did not come up:" >&2
  cat "$tmp/sim.log" >&2
  exit 1
fi

control= devices=
while IFS='=' read -r key value; do
  case $key in
    control) control=$value ;;
    COM*) devices+="${devices:+;}${key#COM}=$value" ;;
  esac
done <"$tmp/ready"
export MORVIK_SIM_CONTROL=$control MORVIK_SIM_DEVICES=$devices MORVIK_SIM_RECORD=$record
[ -n "$links" ] && export MORVIK_SIM_LINKS=$links

"$@"
rc=$?

sim_alive=1
kill -0 "$sim_pid" 2>/dev/null || sim_alive=0
if [ "$rc" -ne 0 ]; then
  echo "--- modemsim record (last 40 lines of $record):" >&2
  tail -n 40 "$record" >&2
fi
if [ "$sim_alive" -eq 0 ]; then
  wait "$sim_pid" 2>/dev/null
  echo "with-modemsim.sh: the simulator ended during the test (status $?):" >&2
  cat "$tmp/sim.log" >&2
  sim_pid=
  [ "$rc" -eq 0 ] && rc=1
else
  # A quit over the control socket lets it end on its own; TERM is the fallback.
  { exec 3<>"/dev/tcp/${control%:*}/${control##*:}" && echo quit >&3 && read -r -t 2 _ <&3; } 2>/dev/null
  exec 3>&-
  for _ in $(seq 30); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
  stop_sim
fi
exit "$rc"
