#!/usr/bin/env bash
# The benchmarks of the engine modes (classic, fast, a worker per port) and of gammu through
# the modem simulator. Writes docs/performance-results.md (the tables), the raw result lines
# docs/performance-results.tsv and the figures docs/performance-*.png. Not run in CI.
#
#   bench/run.sh            the whole run (about 25 minutes)
#   bench/run.sh --quick    fewer pieces and shorter waits (about 10 minutes), to try it
#   bench/run.sh --draw     the tables and figures again from performance-results.tsv
#   bench/run.sh --receive  only the receiving section (about 6 minutes), its lines replaced
#                           in performance-results.tsv, and the tables and figures again
#
# MORVIK_BENCH_OUT=DIR puts the results there instead of docs/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/linux
out=${MORVIK_BENCH_OUT:-$root/docs}

run_kind=${1:-}
pieces=50 classic_pieces=10 gammu_runs=10 per_port=6 cap_s=45 idle_s=20 cpu_messages=32
gateway_per_port=10 gateway_samples=20 deliveries=30 smsd_default_deliveries=10
case "$run_kind" in
  "" | --draw | --receive) ;;
  --quick) pieces=10 classic_pieces=3 gammu_runs=3 per_port=3 cap_s=20 idle_s=5 cpu_messages=8
           gateway_per_port=3 gateway_samples=5 deliveries=5 smsd_default_deliveries=2 ;;
  *) echo "usage: bench/run.sh [--quick | --draw | --receive]" >&2; exit 2 ;;
esac

# gammu is the peer, gnuplot draws the figures (Debian packages; the benchmarks only).
need=()
command -v gnuplot >/dev/null || need+=(gnuplot-nox)
if [ "$run_kind" != --draw ]; then
  command -v gammu >/dev/null || need+=(gammu)
  command -v gammu-smsd >/dev/null || need+=(gammu-smsd)
  command -v cmake >/dev/null && command -v ninja >/dev/null || need+=(cmake ninja-build g++)
fi
if [ ${#need[@]} -gt 0 ]; then
  sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

bench=$build/bench/morvik-bench
library=$build/lib/libmorvik.so.1
work=$(mktemp -d /tmp/morvik-bench-run.XXXXXX)
results=$work/results.tsv
sim_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
}
trap 'stop_sim; rm -rf "$work"' EXIT

# The simulator with N modems, its record stamped; its ready file is $work/ready.
start_sim() {
  stop_sim
  rm -f "$work/ready" "$work/record.jsonl"
  "$build/tools/modemsim/morvik-modemsim" --ports "$1" --stamps --ready-file "$work/ready" \
    --record "$work/record.jsonl" --exit-with-parent >/dev/null &
  sim_pid=$!
  for _ in $(seq 100); do [ -s "$work/ready" ] && return 0; sleep 0.1; done
  echo "run.sh: the simulator did not start" >&2
  exit 1
}

# One control command to the simulator; fails unless it answers OK.
control() {
  local address port reply
  address=$(sed -n 's/^control=//p' "$work/ready")
  port=${address##*:}
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf '%s\n' "$1" >&3
  read -r reply <&3
  exec 3>&-
  [ "$reply" = "OK" ] || { echo "run.sh: '$1': $reply" >&2; exit 1; }
}

run() {
  echo "run.sh: $*" >&2
  "$bench" "$@" --ready "$work/ready" | tee -a "$results"
}

build_bench() {
  cd "$root"
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target morvik morvik_shortwait morvik-modemsim morvik-bench >/dev/null
}

# Receiving on one port: a message delivered into the modem's storage with +CMTI, from the
# indication until the host has it and the idle CPU before; beside gammu-smsd (its files
# backend), with its default ReceiveFrequency (15 s) and with 1 s.
measure_receive() {
  start_sim 1
  for mode in classic fast fast-port; do
    run receive --library "$library" --mode "$mode" --count "$deliveries" --idle-s "$idle_s" \
      --record "$work/record.jsonl"
  done
  run gammu-receive --receive-frequency 1 --count "$deliveries" --idle-s "$idle_s" --record "$work/record.jsonl"
  run gammu-receive --receive-frequency 0 --count "$smsd_default_deliveries" --idle-s "$idle_s" \
    --record "$work/record.jsonl"
  stop_sim
}

measure() {
  build_bench
  : >"$results"

  # 1. Time per 70-byte piece against a modem that answers at once.
  start_sim 1
  run piece --library "$library" --mode classic --count "$classic_pieces" --record "$work/record.jsonl"
  for mode in fast fast-port; do
    run piece --library "$library" --mode "$mode" --count "$pieces" --record "$work/record.jsonl"
  done
  run gammu-piece --count "$gammu_runs" --record "$work/record.jsonl"

  # 2. Messages per minute with 1, 4 and 16 modems whose network takes 2 s per submit.
  for modems in 1 4 16; do
    start_sim "$modems"
    for com in $(seq "$modems"); do control "mode $com submit 2000"; done
    for mode in classic fast fast-port; do
      run rate --library "$library" --mode "$mode" --ports "$modems" --per-port "$per_port" --cap-s "$cap_s"
    done
    run gammu-rate --ports "$modems" --per-port "$per_port" --record "$work/record.jsonl"
  done

  # 3. CPU with 32 open ports: idle, and per message.
  start_sim 32
  for mode in classic classic-port fast fast-port; do
    run cpu --library "$library" --mode "$mode" --ports 32 --idle-s "$idle_s" --messages "$cpu_messages"
  done

  # 4. A mute port beside two busy ones, one worker: the busy ports' time per message.
  # Classic with the 3 s send bound of the test build, so that the run stays short.
  start_sim 3
  for mode in classic fast; do
    lib=$library
    [ "$mode" = classic ] && lib=$build/lib/shortwait/libmorvik.so.1
    control "answers 1 mute mute mute mute"
    run mute --library "$lib" --mode "$mode" --busy 2 --queued 4
  done
  stop_sim

  # 5. Receiving.
  measure_receive

  # 6. The gateway service beside gammu-smsd (one per modem, its files backend): rows per
  # minute from the INSERT to the outcome with 16 modems at 2 s a submit, the time from the
  # INSERT to the PDU at an idle modem, and the gateway's idle CPU.
  cmake --build --preset linux --target morvik-gateway >/dev/null
  echo "run.sh: the gateway beside gammu-smsd" >&2
  python3 "$root/bench/gateway_bench.py" --build "$build" --modems 16 --per-port "$gateway_per_port" \
    --samples "$gateway_samples" --idle-s "$idle_s" | tee -a "$results"

  mkdir -p "$out"
  {
    echo "# morvik-bench result lines of bench/run.sh${run_kind:+ $run_kind}, $(date -u +%Y-%m-%d), $(nproc) CPUs"
    cat "$results"
  } >"$out/performance-results.tsv"
}

# The tables and the figures, from the result lines.
# Only the receiving lines anew, the others kept.
measure_receive_only() {
  build_bench
  : >"$results"
  measure_receive
  local tsv=$out/performance-results.tsv
  mkdir -p "$out"
  [ -f "$tsv" ] || echo "# morvik-bench result lines of bench/run.sh --receive, $(date -u +%Y-%m-%d), $(nproc) CPUs" >"$tsv"
  {
    grep '^#' "$tsv" | grep -v '^# the receive lines: '
    echo "# the receive lines: bench/run.sh --receive, $(date -u +%Y-%m-%d), $(nproc) CPUs"
    grep -v '^#' "$tsv" | grep -v '^receive'$'\t' || true
    cat "$results"
  } >"$work/merged.tsv"
  mv "$work/merged.tsv" "$tsv"
}

if [ "$run_kind" = --draw ]; then
  grep -v '^#' "$out/performance-results.tsv" >"$results"
elif [ "$run_kind" = --receive ]; then
  measure_receive_only
  grep -v '^#' "$out/performance-results.tsv" >"$results"
else
  measure
fi
written=$(head -1 "$out/performance-results.tsv" | sed 's/^# morvik-bench result lines of //')
receive_written=$(sed -n 's/^# the receive lines: //p' "$out/performance-results.tsv")

rate_of() { awk -F'\t' -v m="$1" -v n="$2" '$1 == "rate" && $2 == m && $3 == n { print $7; exit }' "$results"; }

label() {
  case "$1" in
    classic) echo "classic" ;;
    classic-port) echo "classic, worker per port" ;;
    fast) echo "fast" ;;
    fast-port) echo "fast, worker per port" ;;
    process) echo "gammu sendsms (a process each)" ;;
    batch) echo "gammu batch (one process)" ;;
    gammu) echo "gammu (a process per modem)" ;;
    gammu-smsd-default) echo "gammu-smsd, ReceiveFrequency 15 s (its default)" ;;
    gammu-smsd-*) echo "gammu-smsd, ReceiveFrequency = ${1#gammu-smsd-}" ;;
  esac
}

{
  echo "# Benchmark results"
  echo
  echo "Measured by $written; [performance.md](performance.md) says what each figure measures."
  echo "Times in milliseconds."
  echo
  echo "## Time per 70-byte piece, simulator answering at once"
  echo
  echo "| Sender | Pieces | Median | 10th pct. | 90th pct. | Mean | CPU per piece |"
  echo "|---|---|---|---|---|---|---|"
  awk -F'\t' '$1 == "piece" || $1 == "gammu-piece" { print $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6 "\t" $7 "\t" $8 }' "$results" |
    while IFS=$'\t' read -r mode n median low high mean cpu; do
      echo "| $(label "$mode") | $n | $median | $low | $high | $mean | $cpu |"
    done
  echo
  echo "## Where the time of a piece goes (medians)"
  echo
  echo "| Mode | Queued until AT+CMGS is at the modem | AT+CMGS until the PDU's first byte | PDU's hand-offs | Answer until the host has the outcome |"
  echo "|---|---|---|---|---|"
  awk -F'\t' '$1 == "phases" { print $2 "\t" $4 "\t" $5 "\t" $6 "\t" $7 }' "$results" |
    while IFS=$'\t' read -r mode a b c d; do echo "| $(label "$mode") | $a | $b | $c | $d |"; done
  echo
  echo "## Messages per minute, 2 s network time per submit"
  echo
  echo "| Sender | 1 modem | 4 modems | 16 modems | 4 modems / 1 modem |"
  echo "|---|---|---|---|---|"
  for mode in classic fast fast-port gammu; do
    one=$(rate_of "$mode" 1) four=$(rate_of "$mode" 4) sixteen=$(rate_of "$mode" 16)
    echo "| $(label "$mode") | $one | $four | $sixteen | $(awk -v a="$four" -v b="$one" 'BEGIN { printf "%.2f", a / b }') |"
  done
  echo
  echo "## CPU with 32 ports open"
  echo
  echo "| Mode | Idle CPU (% of one core) | CPU per message | Messages | Their time (s) |"
  echo "|---|---|---|---|---|"
  awk -F'\t' '$1 == "cpu" { print $2 "\t" $4 "\t" $5 "\t" $6 "\t" $7 }' "$results" |
    while IFS=$'\t' read -r mode idle cpu n seconds; do echo "| $(label "$mode") | $idle | $cpu | $n | $seconds |"; done
  # Sections of which the result lines have none (an older --draw) are left out.
  if grep -q '^gateway-' "$results"; then
    echo
    echo "## The gateway service beside gammu-smsd, 2 s network time per submit"
    echo
    echo "| Sender | Modems | Rows | From the INSERT to the last outcome (s) | Rows per minute |"
    echo "|---|---|---|---|---|"
    awk -F'\t' '$1 == "gateway-rate" { print $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6 }' "$results" |
      while IFS=$'\t' read -r sender modems rows seconds rate; do echo "| $sender | $modems | $rows | $seconds | $rate |"; done
    echo
    echo "| Sender, idle | Rows | INSERT to the PDU at the modem: median | 90th pct. | Max |"
    echo "|---|---|---|---|---|"
    awk -F'\t' '$1 == "gateway-latency" { print $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6 }' "$results" |
      while IFS=$'\t' read -r sender n median high max; do echo "| $sender | $n | $median | $high | $max |"; done
    awk -F'\t' '$1 == "gateway-idle" { printf "\nAn idle gateway with %s ports open: %s %% of one core.\n", $3, $4 }' "$results"
  fi
  if grep -q '^receive'$'\t' "$results"; then
    echo
    echo "## Receiving on one port: from the modem's +CMTI until the host has the message"
    echo
    [ -n "$receive_written" ] && echo "Measured by $receive_written." && echo
    echo "The library: until \`GetSmsReceived\` hands it over; gammu-smsd: until its file is in the inbox."
    echo "Idle CPU: the process (the host, or gammu-smsd) with the port open and nothing coming."
    echo
    echo "| Receiver | Messages | Min | Median | 90th pct. | Max | +CMTI until AT+CMGR/AT+CMGL (median) | Idle CPU (% of one core) |"
    echo "|---|---|---|---|---|---|---|---|"
    awk -F'\t' '$1 == "receive" { print $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6 "\t" $7 "\t" $8 "\t" $9 }' "$results" |
      while IFS=$'\t' read -r who n low median high max cmgr idle; do
        echo "| $(label "$who") | $n | $low | $median | $high | $max | $cmgr | $idle |"
      done
    awk -F'\t' '$1 == "receive" && $2 == "fast-port" {
        printf "\nFast, worker per port: the slowest of %s messages %s ms after its +CMTI (target 20 ms: %s);", $3, $7, $7 <= 20 ? "met" : "missed"
        printf " idle %s %% of one core (target below 0.1 %%: %s).\n", $9, $9 < 0.1 ? "met" : "missed" }' "$results"
  fi
} >"$out/performance-results.md"

# Figure data, one row per sender, with short names.
short() {
  case "$1" in
    fast-port) echo "fast, per port" ;;
    process) echo "gammu sendsms" ;;
    batch) echo "gammu batch" ;;
    *) echo "$1" ;;
  esac
}
awk -F'\t' '$1 == "piece" || $1 == "gammu-piece" { print $2 "\t" $4 }' "$results" |
  while IFS=$'\t' read -r mode median; do printf '"%s"\t%s\n' "$(short "$mode")" "$median"; done >"$work/piece.dat"
for mode in classic fast fast-port gammu; do
  printf '"%s"\t%s\t%s\t%s\n' "$(short "$mode")" "$(rate_of "$mode" 1)" "$(rate_of "$mode" 4)" "$(rate_of "$mode" 16)"
done >"$work/rate.dat"
awk -F'\t' '$1 == "phases" && $2 != "classic" { print $2 "\t" $4 "\t" $5 "\t" $6 "\t" $7 }' "$results" |
  while IFS=$'\t' read -r mode a b c d; do printf '"%s"\t%s\t%s\t%s\t%s\n' "$(short "$mode")" "$a" "$b" "$c" "$d"; done \
  >"$work/phases.dat"

gnuplot <<EOF
set terminal pngcairo size 900,480 font "DejaVu Sans,10"
set datafile separator "\t"
set style fill solid 0.8 border -1
set grid ytics
set xtics nomirror noenhanced
set key noenhanced

set output "$out/performance-piece.png"
set title "Time per 70-byte piece, simulator answering at once (medians)"
set ylabel "ms (log scale)"
set logscale y
set yrange [1:20000]
set boxwidth 0.6
unset key
plot "$work/piece.dat" using 0:2:xtic(1) with boxes lc rgb "#4a7ab5", \
     "" using 0:2:(sprintf("%.1f", column(2))) with labels offset 0,0.8 notitle
unset logscale y

set output "$out/performance-rate.png"
set title "Messages per minute, 2 s network time per submit"
set ylabel "messages per minute"
set yrange [0:*]
set style data histograms
set style histogram clustered gap 1
set boxwidth 1
set key top left
plot "$work/rate.dat" using 2:xtic(1) title "1 modem" lc rgb "#9bbbe0", \
     "" using 3 title "4 modems" lc rgb "#4a7ab5", \
     "" using 4 title "16 modems" lc rgb "#1f3d66", \
     "" using (\$0 - 0.25):2:(sprintf("%.0f", column(2))) with labels offset 0,0.6 notitle, \
     "" using (\$0):3:(sprintf("%.0f", column(3))) with labels offset 0,0.6 notitle, \
     "" using (\$0 + 0.25):4:(sprintf("%.0f", column(4))) with labels offset 0,0.6 notitle

set output "$out/performance-phases.png"
set title "Where the time of a fast piece goes (medians)"
set ylabel "ms"
set style histogram rowstacked
set boxwidth 0.4
set key below
plot "$work/phases.dat" using 2:xtic(1) title "queued until AT+CMGS is at the modem" lc rgb "#c44e52", \
     "" using 3 title "AT+CMGS until the PDU's first byte (the prompt)" lc rgb "#dd8452", \
     "" using 4 title "the PDU's hand-offs" lc rgb "#55a868", \
     "" using 5 title "the answer until the host has the outcome" lc rgb "#4a7ab5"
EOF

echo "run.sh: results in $out/performance-results.md, figures in $out/performance-*.png" >&2
