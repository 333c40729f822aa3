#!/usr/bin/env bash
# robot_sim over a long stretch, as a person runs it: robot_tracker on method 1
# with its default settings closes the loop, and a headless Chromium keeps the
# page open (its /state.json polls and the MJPEG picture). Every INTERVAL
# seconds it samples robot_sim's resident memory (VmRSS), its frame rate (the
# sequence numbers of the frames its log says it served) and the page's answer
# (HTTP status and latency of /state.json); at the end it prints a summary:
# memory after the first minute against the end (must stay within 1 MB), the
# frame rate's minimum and mean, and how many page answers were 200.
#
#   bench/sim_soak.sh [--duration SECONDS] [--interval SECONDS] [--build FOLDER] [--out FOLDER]
# Defaults: 1800 s, 10 s, build/, build/sim-soak/. Exit 1 when a check fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
duration=1800
interval=10
build="$root/build"
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --duration) duration="$2"; shift 2 ;;
    --interval) interval="$2"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "sim_soak: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
out="${out:-$build/sim-soak}"
sim="$build/sim/robot_sim"
tracker="$build/tracker/robot_tracker"
for program in "$sim" "$tracker"; do
  [ -x "$program" ] || { echo "sim_soak: $program is not built (scripts/build.sh)" >&2; exit 2; }
done
chromium="${RT_CHROMIUM:-$(command -v chromium || true)}"
[ -n "$chromium" ] || { echo "sim_soak: chromium is not installed (scripts/install-deps.sh)" >&2; exit 2; }

readonly kWarmupSeconds=60          # memory is compared from the first minute on
readonly kMemoryBudgetKb=1024       # growth allowed after the first minute
readonly kStatusTimeoutSeconds=5    # a page answer slower than this counts as failed
mkdir -p "$out"
rm -rf "$out/profile"
log="$out/robot_sim.log"
samples="$out/samples.tsv"
: >"$log"
: >"$out/robot_sim.out"  # no line of an earlier run is read before robot_sim writes its own

# A loopback address of the run's own, so that the controller's fixed port 4001 is free.
host="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))"
port=8080
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true; done
  sleep 1
  for pid in "${pids[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

setsid "$sim" --host "$host" --camera-port "$port" --log "$log" >"$out/robot_sim.out" 2>"$out/robot_sim.err" &
sim_pid=$!
pids+=("$sim_pid")
for _ in $(seq 100); do grep -q '^controller: ' "$out/robot_sim.out" 2>/dev/null && break; sleep 0.1; done
grep -q '^controller: ' "$out/robot_sim.out" || { echo "sim_soak: robot_sim did not start" >&2; cat "$out/robot_sim.err" >&2; exit 1; }

# Method 1 on standard input, which then stays open as a person's terminal does.
(printf '1\n'; exec sleep $((duration + 120))) |
  CAMERA_ADDRESS="$host:$port" ROBOT_HOST="$host" QT_QPA_PLATFORM=offscreen \
  setsid "$tracker" >"$out/robot_tracker.out" 2>"$out/robot_tracker.err" &
pids+=("$!")

browser_flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --mute-audio --disable-dev-shm-usage
  --remote-debugging-port=0 "--user-data-dir=$out/profile")
[ "$(id -u)" = 0 ] && browser_flags+=(--no-sandbox)
XDG_CONFIG_HOME="$out/profile" XDG_CACHE_HOME="$out/profile" \
  setsid "$chromium" "${browser_flags[@]}" "http://$host:$port/" >"$out/chromium.out" 2>"$out/chromium.err" </dev/null &
pids+=("$!")

echo "sim_soak: robot_sim pid $sim_pid on $host:$port for $duration s, a sample every $interval s (in $out)"
printf 'seconds\trss_kb\tfps\tviewers\tstatus\tlatency_ms\n' >"$samples"
start=$(date +%s.%N)
last_seq=""
last_time=$start
offset=0
while :; do
  sleep "$interval"
  now=$(date +%s.%N)
  elapsed=$(awk -v a="$start" -v b="$now" 'BEGIN { printf "%.0f", b - a }')
  kill -0 "$sim_pid" 2>/dev/null || { echo "sim_soak: robot_sim ended after $elapsed s" >&2; exit 1; }
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$sim_pid/status")
  # The newest frame's sequence number and the viewers served since the last sample.
  size=$(stat -c %s "$log")
  read -r seq viewers < <(tail -c +"$((offset + 1))" "$log" | head -c "$((size - offset))" |
    awk '{ for (i = 1; i <= NF; ++i) { if ($i ~ /^frame=/) { s = substr($i, 7) + 0; if (s > max) max = s }
                                       if ($i ~ /^viewer=/) v[$i] = 1 } }
         END { n = 0; for (k in v) ++n; print max + 0, n }')
  offset=$size
  fps=$(awk -v s="$seq" -v p="${last_seq:-}" -v a="$last_time" -v b="$now" \
    'BEGIN { if (p == "" || s == 0) print "nan"; else printf "%.2f", (s - p) / (b - a) }')
  [ "$seq" -gt 0 ] && last_seq=$seq
  last_time=$now
  read -r status latency < <(curl -s -o /dev/null -m "$kStatusTimeoutSeconds" -w '%{http_code} %{time_total}\n' \
    "http://$host:$port/state.json" || echo "000 $kStatusTimeoutSeconds")
  latency_ms=$(awk -v l="$latency" 'BEGIN { printf "%.1f", l * 1000 }')
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$elapsed" "$rss" "$fps" "$viewers" "$status" "$latency_ms" >>"$samples"
  [ "$elapsed" -ge "$duration" ] && break
done

# The loop was closed: the tracker's words reached the simulator, and it is still connected.
state="$(curl -s -m "$kStatusTimeoutSeconds" "http://$host:$port/state.json" || true)"
words="$(grep -o '"total":[0-9]*' <<<"$state" | head -n 1 | cut -d: -f2)"
connected="$(grep -o '"connected":[a-z]*' <<<"$state" | head -n 1 | cut -d: -f2)"
echo "robot_tracker: ${words:-no} words heard, controller connected at the end: ${connected:-unknown}"

awk -F'\t' -v warm="$kWarmupSeconds" -v budget="$kMemoryBudgetKb" -v host="$host" '
  NR == 1 { next }
  { ++n; last_rss = $2; if (first == "") first = $2; if (base == "" && $1 >= warm) base = $2
    if (base != "" && $2 > peak) peak = $2
    if ($3 != "nan") { ++f; sum += $3; if (fmin == "" || $3 < fmin) fmin = $3 }
    if ($5 == "200") { ++ok; lat += $6; if ($6 > latmax) latmax = $6 } }
  END {
    if (base == "") { base = first; peak = last_rss }  # a run shorter than the first minute
    growth = last_rss - base
    printf "samples: %d over %d s\n", n, $1
    printf "robot_sim VmRSS: %d kB after the first minute, %d kB at the end (%+d kB, peak %d kB; budget %d kB)\n",
           base, last_rss, growth, peak, budget
    printf "frame rate: min %.2f, mean %.2f frames a second\n", fmin, sum / f
    printf "page /state.json: %d of %d answers 200, latency mean %.1f ms, max %.1f ms\n", ok, n, lat / ok, latmax
    bad = (growth > budget) || (ok != n)
    print bad ? "sim_soak: FAILED" : "sim_soak: passed"
    exit bad
  }' "$samples"
