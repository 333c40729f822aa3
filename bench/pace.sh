#!/usr/bin/env bash
# Whether robot_tracker keeps the camera's pace on a small board's budget. For each
# budget (cores by taskset, a share of one core by a CPU quota in 10 ms periods) and
# each method it starts robot_sim at the budget's frame rate (a camera that never
# waits for its reader) with the method's scene, and robot_tracker on a virtual
# display; for the methods that learn from a drag it drags around the target as a
# user would (Xvfb and xdotool, as the closed-loop tests do). Once the tracker has
# settled it counts the words the robot receives over a steady window and prints
# words per second over the frame rate (1.00 = one word for every picture).
#
#   bench/pace.sh [--rows LIST] [--methods LIST] [--seconds N] [--settle N]
#                 [--cores A,B] [--sim-cores LIST] [--build FOLDER] [--verbose]
#                 [--keep FOLDER]
#
# --rows 1,3: budgets by number (1 = 2 cores 30 fps, 2 = 1 core 30 fps, 3 = half a
# core 30 fps, 4 = a quarter core 30 fps, 5 = 2 cores 60 fps, 6 = 1 core 30 fps with
# the tracker's page open: a viewer (curl, on robot_sim's cores) holds the page's event
# stream and fetches every window's newest picture as the page does; default all).
# --methods 2,4: the table's columns, by menu choice, and 3b (circles before
# robot_sim's busy wall) and 4c (HOG with HOG_SEARCH=cells) (default all:
# 1,2,3,3b,4,4c,5,6). --seconds: measuring window (10).
# --settle: least time after the drag or the first word before measuring (5; it
# also waits until the robot stands still, up to 15 s more). --cores: the
# tracker's two cores, --sim-cores: robot_sim's and Xvfb's (default: the least
# busy ones). --verbose: per cell, the pictures rendered and served in the window.
# --keep: each cell's robot_sim log and robot_tracker output go to FOLDER.
# Needs root (or a writable cgroup) for the share rows, which it skips otherwise.
# Not part of CI: it takes about 20 s a cell, 14 minutes for the whole table.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
rows="1,2,3,4,5"
methods="1,2,3,3b,4,4c,5,6"
seconds=10
settle=5
tracker_cores=""
sim_cores=""
verbose=0
keep_dir=""

usage() { sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; }
fail() { echo "pace: $*" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) rows="${2:?}"; shift 2 ;;
    --methods) methods="${2:?}"; shift 2 ;;
    --seconds) seconds="${2:?}"; shift 2 ;;
    --settle) settle="${2:?}"; shift 2 ;;
    --cores) tracker_cores="${2:?}"; shift 2 ;;
    --sim-cores) sim_cores="${2:?}"; shift 2 ;;
    --build) build="$(cd "${2:?}" && pwd)"; shift 2 ;;
    --verbose) verbose=1; shift ;;
    --keep) mkdir -p "${2:?}"; keep_dir="$(cd "$2" && pwd)"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) fail "unknown option $1 (see --help)" ;;
  esac
done
[[ "$rows" =~ ^[1-6](,[1-6])*$ ]] || fail "--rows takes numbers 1 to 6, e.g. 1,3"
[[ "$methods" =~ ^([1-6]|3b|4c)(,([1-6]|3b|4c))*$ ]] || fail "--methods takes menu choices 1 to 6, 3b and 4c, e.g. 2,4,4c"
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || fail "--seconds takes a whole number of seconds"
[[ "$settle" =~ ^[0-9]+$ ]] || fail "--settle takes a whole number of seconds"
IFS=, read -r -a row_list <<<"$rows"
IFS=, read -r -a method_list <<<"$methods"

# --- The table's rows and columns ---------------------------------------------------
readonly row_labels=("2 cores, 30 fps" "1 core, 30 fps (a Pi 5)" "½ core, 30 fps (a Pi 4)"
                     "¼ core, 30 fps (a Zero 2 W)" "2 cores, 60 fps" "1 core, 30 fps, page open")
readonly row_cores=(2 1 1 1 2 1)
readonly row_quota_us=(0 0 5000 2500 0 0)  # CPU time per 10 ms period; 0: no quota
readonly row_fps=(30 30 30 30 60 30)
readonly row_page=(0 0 0 0 0 1)  # 1: the tracker's page is served and watched
readonly kPagePort=8090          # on the cell's own loopback address
readonly kPeriodUs=10000

# A column: a menu choice, the scene it runs on and what the tracker is given.
readonly method_keys=(1 2 3 3b 4 4c 5 6)
readonly method_names=("1 colour" "2 histogram" "3 circles" "3 circles, busy wall" "4 HOG" "4 HOG, cells" "5 SURF" "6 phase")
readonly method_choices=(1 2 3 3 4 4 5 6)
readonly method_scenes=(ball ball ball busy poster poster poster patch)
readonly method_settings=("" "" "" "" "" "HOG_SEARCH=cells" "" "")
# The windows each column's method shows, as the page names them in its picture requests.
readonly method_page_windows=("bgr color" "histogram" "bgr circle" "bgr circle" "bgr hog" "bgr hog" "bgr surf"
                              "bgr phase%20corr")
# Where the drag goes ("" for none), that window's HighGUI flags and trackbars.
readonly method_windows=("" histogram "" "" bgr bgr bgr bgr)
readonly method_flags=(0 0 0 0 1 1 1 1)
readonly method_trackbars=(0 0 0 0 0 0 0 0)
# The drag's width and height as shares of the target's apparent width (robot_sim's
# log "size"), as the closed-loop tests drag: the middle of the ball, the middle of
# the poster, the whole patch. HOG takes at least 64 x 64.
readonly method_width_share=(0 0.7 0 0 0.6 0.6 0.6 1.0)
readonly method_height_share=(0 0.7 0 0 0.4 0.4 0.4 0.75)
readonly kHogSmallest=64
readonly kHeading=20           # the target starts this many degrees left of the middle
readonly kRestWords=25         # stop words in a row: the robot stands still
readonly kMaxExtraSettle=15    # seconds to wait for that beyond --settle
readonly kFrameWidth=640
readonly kFrameHeight=480

# --- What it needs ---------------------------------------------------------------------
sim="$build/sim/robot_sim"
tracker="$build/tracker/robot_tracker"
probe="$build/tests/support/rt_highgui_probe"
for program in "$sim" "$tracker"; do
  [ -x "$program" ] || fail "$program is not built: cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j4"
done
needs_drag=0
# The index of a column's key in the method_ arrays.
slot_of() {
  local i
  for i in "${!method_keys[@]}"; do
    if [ "${method_keys[i]}" = "$1" ]; then echo "$i"; return; fi
  done
}
for m in "${method_list[@]}"; do
  if [ -n "${method_windows[$(slot_of "$m")]}" ]; then needs_drag=1; fi
done
if [ "$needs_drag" = 1 ] && [ ! -x "$probe" ]; then
  fail "$probe is not built (the drag methods need it to find a window's picture): cmake --build build --target rt_highgui_probe"
fi
for tool in Xvfb xdotool ffmpeg taskset awk curl; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian: apt-get install xvfb xdotool ffmpeg util-linux gawk)"
done

work="$(mktemp -d /tmp/rt-pace.XXXXXX)"
pids=()        # everything started, stopped by the trap
cgroup=""      # the quota group, removed by the trap
cgroup_kind="" # v1 or v2

stop_pid() {
  local pid="$1"
  kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || return 0
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
pause_pid=""
# A sleep that a signal cuts short: the trap runs at once rather than after it.
pause() {
  sleep "$1" &
  pause_pid=$!
  wait "$pause_pid" || true
  pause_pid=""
}
cleanup() {
  local pid
  if [ -n "$pause_pid" ]; then kill "$pause_pid" 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do stop_pid "$pid"; done
  if [ -n "$cgroup" ] && [ -d "$cgroup" ]; then rmdir "$cgroup" 2>/dev/null || echo "pace: could not remove $cgroup" >&2; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts a program in a process group of its own (setsid execs in place here: a
# background subshell is no group leader), pinned to cores; sets started_pid.
start_pinned() {
  local cores="$1" out="$2" err="$3"
  shift 3
  setsid taskset -c "$cores" "$@" >"$out" 2>"$err" </dev/null &
  started_pid=$!
  pids+=("$started_pid")
}
forget_pid() {
  local keep=() pid
  for pid in "${pids[@]}"; do
    if [ "$pid" != "$1" ]; then keep+=("$pid"); fi
  done
  pids=("${keep[@]}")
}

# Waits until file has a line matching pattern; false after timeout seconds.
wait_for_line() {
  local file="$1" pattern="$2" timeout="$3" waited=0
  until grep -qE "$pattern" "$file" 2>/dev/null; do
    [ "$waited" -ge "$((timeout * 10))" ] && return 1
    sleep 0.1
    waited=$((waited + 1))
  done
}

# --- Cores: the least busy ones, from two readings of /proc/stat ------------------------
least_busy_cores() {
  local before after
  before="$(grep -E '^cpu[0-9]+ ' /proc/stat)"
  sleep 1
  after="$(grep -E '^cpu[0-9]+ ' /proc/stat)"
  # Busy jiffies per core over the second, least busy first.
  paste <(echo "$before") <(echo "$after") | awk '{
      n = (NF - 2) / 2; busyA = 0; busyB = 0
      for (i = 2; i <= n + 1; i++) if (i != 5 && i != 6) busyA += $i
      for (i = n + 3; i <= 2 * n + 2; i++) if (i != n + 6 && i != n + 7) busyB += $i
      sub("cpu", "", $1); print busyB - busyA, $1 }' | sort -n | awk '{print $2}'
}
cores_available="$(nproc)"
if [ -z "$tracker_cores" ] || [ -z "$sim_cores" ]; then
  mapfile -t idle_order < <(least_busy_cores)
  if [ "${#idle_order[@]}" -lt 4 ]; then
    echo "pace: only ${#idle_order[@]} cores: robot_sim shares the tracker's cores, the figures are low" >&2
    idle_order+=("${idle_order[@]}" "${idle_order[@]}")
  fi
  [ -n "$tracker_cores" ] || tracker_cores="${idle_order[0]},${idle_order[1]}"
  [ -n "$sim_cores" ] || sim_cores="${idle_order[2]},${idle_order[3]}"
fi
[[ "$tracker_cores" =~ ^[0-9]+,[0-9]+$ ]] || fail "--cores takes two cores, e.g. 6,7"
[[ "$sim_cores" =~ ^[0-9]+(,[0-9]+)*$ ]] || fail "--sim-cores takes a list of cores, e.g. 8,9"
one_core="${tracker_cores%%,*}"

# --- A share of a core: a cgroup with the cpu controller ---------------------------------
setup_cgroup() {
  local group="rt-pace-$$"
  if [ "$(stat -fc %T /sys/fs/cgroup 2>/dev/null)" = cgroup2fs ]; then
    grep -qw cpu /sys/fs/cgroup/cgroup.controllers 2>/dev/null || return 1
    grep -qw cpu /sys/fs/cgroup/cgroup.subtree_control 2>/dev/null ||
      echo +cpu >/sys/fs/cgroup/cgroup.subtree_control 2>/dev/null || return 1
    mkdir "/sys/fs/cgroup/$group" 2>/dev/null || return 1
    cgroup="/sys/fs/cgroup/$group"
    cgroup_kind=v2
    echo "max $kPeriodUs" >"$cgroup/cpu.max" 2>/dev/null || return 1
  else
    local base
    for base in /sys/fs/cgroup/cpu /sys/fs/cgroup/cpu,cpuacct; do
      [ -f "$base/cpu.cfs_quota_us" ] && break
    done
    [ -f "$base/cpu.cfs_quota_us" ] || return 1
    mkdir "$base/$group" 2>/dev/null || return 1
    cgroup="$base/$group"
    cgroup_kind=v1
    echo "$kPeriodUs" >"$cgroup/cpu.cfs_period_us" 2>/dev/null || return 1
  fi
}
set_quota() {
  if [ "$cgroup_kind" = v2 ]; then
    echo "$1 $kPeriodUs" >"$cgroup/cpu.max"
  else
    echo "$1" >"$cgroup/cpu.cfs_quota_us"
  fi
}
needs_share=0
for r in "${row_list[@]}"; do
  if [ "${row_quota_us[r - 1]}" != 0 ]; then needs_share=1; fi
done
share_note=""
if [ "$needs_share" = 1 ]; then
  if setup_cgroup; then
    share_note="shares of a core: cgroup $cgroup_kind cpu controller, $cgroup, quota per ${kPeriodUs} us period"
  else
    share_note="shares of a core: no writable cgroup cpu controller (v1 cpu.cfs_quota_us or v2 cpu.max; root needed): the ½ and ¼ core rows are skipped"
    if [ -n "$cgroup" ]; then rmdir "$cgroup" 2>/dev/null || true; cgroup=""; fi
  fi
fi

# --- The virtual display ------------------------------------------------------------------
start_pinned "$sim_cores" "$work/xvfb.out" "$work/xvfb.err" \
  Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp -noreset -br
wait_for_line "$work/xvfb.out" '^[0-9]+$' 10 || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
DISPLAY=":$(head -n1 "$work/xvfb.out")"
export DISPLAY
export XDG_RUNTIME_DIR="$work/xdg"  # Qt wants a private runtime folder
mkdir -m 700 "$XDG_RUNTIME_DIR"

# --- Finding a window's picture on the screen ---------------------------------------------
find_window() {
  local title="$1" timeout="$2" waited=0 id
  while :; do
    id="$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ "$waited" -ge "$((timeout * 10))" ] && return 1
    sleep 0.1
    waited=$((waited + 1))
  done
}
# "X Y WIDTH HEIGHT" of a window.
window_geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '{v[$1] = $2} END {print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]}'
}
# Where a window of the kind (flags, trackbars) puts a 640 x 480 picture, relative to
# the window, into picture_offset: "DX DY SCALEX SCALEY", from a probe window's magenta
# picture on a screenshot, as the tests' VirtualDisplay::mapPicture finds it.
declare -A picture_offsets=()
picture_offset=""
probe_offset() {
  local kind="$1 $2"
  if [ -z "${picture_offsets[$kind]:-}" ]; then
    local title="rt pace probe $$" pid id geometry found wx wy ww wh
    start_pinned "$sim_cores" /dev/null "$work/probe.err" "$probe" "$title" "$1" "$2" "$kFrameWidth" "$kFrameHeight"
    pid="$started_pid"
    if ! id="$(find_window "$title" 10)"; then
      stop_pid "$pid"
      forget_pid "$pid"
      return 1
    fi
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      sleep 0.3  # the window may still be laying itself out
      geometry="$(window_geometry "$id")"
      read -r wx wy ww wh <<<"$geometry"
      # Magenta to white, all else black; cropdetect's x1..y2 are the white bounds.
      found="$(ffmpeg -hide_banner -nostdin -f x11grab -video_size "${ww}x${wh}" -i "$DISPLAY+$wx,$wy" -frames:v 1 \
        -vf "lutrgb=r='if(gt(val,246),255,0)':g='if(lt(val,9),255,0)':b='if(gt(val,246),255,0)',format=gray,lut=y='if(gt(val,250),255,0)',cropdetect=limit=0:reset=0:skip=0" \
        -f null - 2>&1 | grep -oE 'x1:[0-9]+ x2:[0-9]+ y1:[0-9]+ y2:[0-9]+' | tail -n1 || true)"
      [ -n "$found" ] || continue
      picture_offsets[$kind]="$(echo "$found" | tr ':' ' ' | awk -v w="$kFrameWidth" -v h="$kFrameHeight" \
        '$4 > $2 && ($4 - $2 + 1) * ($8 - $6 + 1) >= w * h / 16 {print $2, $6, ($4 - $2 + 1) / w, ($8 - $6 + 1) / h}')"
      [ -n "${picture_offsets[$kind]}" ] && break
    done
    stop_pid "$pid"
    forget_pid "$pid"
  fi
  picture_offset="${picture_offsets[$kind]:-}"
  [ -n "$picture_offset" ]
}

# Drags in window from picture point (x1, y1) to (x2, y2) as the tests do: press,
# eight held moves, release.
drag_in_window() {
  local id="$1" flags="$2" trackbars="$3" x1="$4" y1="$5" x2="$6" y2="$7" geometry
  probe_offset "$flags" "$trackbars" || return 1
  geometry="$(window_geometry "$id")"
  xdotool windowraise "$id" 2>/dev/null || true
  local command
  command="$(awk -v o="$picture_offset" -v g="$geometry" -v x1="$x1" -v y1="$y1" -v x2="$x2" -v y2="$y2" 'BEGIN {
      split(o, p, " "); split(g, w, " ")
      ox = w[1] + p[1]; oy = w[2] + p[2]
      for (s = 0; s <= 8; s++) {
        px = int(x1 + (x2 - x1) * s / 8); py = int(y1 + (y2 - y1) * s / 8)
        sx = ox + int(px * p[3] + p[3] / 2); sy = oy + int(py * p[4] + p[4] / 2)
        if (s == 0) printf "mousemove --sync %d %d sleep 0.1 mousedown 1", sx, sy
        else printf " sleep 0.05 mousemove --sync %d %d", sx, sy
      }
      printf " sleep 0.1 mouseup 1\n" }')"
  # shellcheck disable=SC2086  # the command's words are xdotool's own
  xdotool $command
}

# --- One cell ----------------------------------------------------------------------------
# Field of the last word line robot_sim logged ("offset", "size", ...).
last_word_field() { grep ' word=' "$1" | tail -n1 | tr ' ' '\n' | sed -n "s/^$2=//p"; }
last_log_time() { tail -n1 "$1" | sed -n 's/^t=\([0-9.]*\) .*/\1/p'; }
word_count() { grep -c ' word=' "$1" || true; }
# Whether the last kRestWords words are stops.
stands_still() {
  [ "$(grep ' word=' "$1" | tail -n "$kRestWords" | grep -c ' word=pz')" = "$kRestWords" ]
}
# Evidence that a drag was taken: a turn towards the target, or HOG's frame counts.
selection_taken() {
  local method="$1" log="$2" since="$3" out="$4"
  if [ "$method" = 4 ]; then
    grep -qE '^[0-9]+$' "$out"
  else
    grep ' word=' "$log" | tail -n "+$((since + 1))" | grep -q ' word=pl'
  fi
}

cell_detail=""
cell_result=""
# The figure for row r (1-based) and column m (a key), or "failed"/"no drag", into
# cell_result, and what went wrong into cell_detail. Not in a subshell: the trap
# must know every process it starts.
run_cell() {
  local r="$1" m="$2" slot choice
  slot="$(slot_of "$m")"
  choice="${method_choices[slot]}"
  local fps="${row_fps[r - 1]}" quota="${row_quota_us[r - 1]}" cores host log
  cores="$one_core"
  if [ "${row_cores[r - 1]}" = 2 ]; then cores="$tracker_cores"; fi
  cell_detail=""
  cell_result=""
  local sim_pid=""
  for _ in 1 2 3; do  # a fresh loopback address of the cell's own: port 4001 is free there
    host="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 2))"
    log="$work/sim.log"
    : >"$log"
    start_pinned "$sim_cores" "$work/sim.out" "$work/sim.err" "$sim" --host "$host" --camera-port 0 \
      --fps "$fps" --scene "${method_scenes[slot]}" --heading "$kHeading" --log "$log"
    sim_pid="$started_pid"
    wait_for_line "$work/sim.out" '^controller: ' 10 && break
    stop_pid "$sim_pid"; forget_pid "$sim_pid"; sim_pid=""
  done
  if [ -z "$sim_pid" ]; then
    cell_detail="robot_sim did not start: $(head -c 300 "$work/sim.err")"
    cell_result=failed
    return
  fi
  local port
  port="$(sed -n 's|^camera: http://[0-9.]*:\([0-9]*\)/.*|\1|p' "$work/sim.out")"

  printf '%s\n' "$choice" >"$work/choice"
  (
    if [ "$quota" != 0 ]; then
      set_quota "$quota"
      echo "$BASHPID" >"$cgroup/cgroup.procs"
    fi
    export CAMERA_ADDRESS="$host:$port" ROBOT_HOST="$host" QT_QPA_PLATFORM=xcb
    if [ -n "${method_settings[slot]}" ]; then export "${method_settings[slot]?}"; fi
    if [ "${row_page[r - 1]}" = 1 ]; then export PAGE_ADDRESS="$host:$kPagePort"; fi
    exec setsid taskset -c "$cores" "$tracker" <"$work/choice" >"$work/tracker.out" 2>"$work/tracker.err"
  ) &
  local tracker_pid=$!
  pids+=("$tracker_pid")
  local result=""
  if ! wait_for_line "$work/tracker.out" 'connected to' 20 || ! wait_for_line "$log" ' word=' 10; then
    cell_detail="robot_tracker did not start: $(tail -c 300 "$work/tracker.err")"
    result=failed
  fi
  local viewer_pid=""
  if [ -z "$result" ] && [ "${row_page[r - 1]}" = 1 ]; then
    if wait_for_line "$work/tracker.err" '^page: http' 5; then
      local token
      token="$(sed -n 's/^page: http[^ ]*token=\([0-9a-f]*\).*/\1/p' "$work/tracker.err")"
      start_pinned "$sim_cores" /dev/null "$work/viewer.err" bash -c '
        host="$1" port="$2" token="$3"; shift 3
        cookie="rt_page_$port=$token"
        curl -s -N --cookie "$cookie" "http://$host:$port/events" >/dev/null &
        while :; do
          for window in "$@"; do curl -s --cookie "$cookie" -o /dev/null "http://$host:$port/picture?window=$window"; done
          sleep 0.01
        done' viewer "$host" "$kPagePort" "$token" ${method_page_windows[slot]}
      viewer_pid="$started_pid"
    else
      cell_detail="no page line: $(tail -c 300 "$work/tracker.err")"
      result=failed
    fi
  fi

  local window="${method_windows[slot]}"
  if [ -z "$result" ] && [ -n "$window" ]; then
    local id since size offset
    if id="$(find_window "$window" 5)"; then
      # HOG's own window opens over "bgr": below it, as the HOG process test puts it.
      if [ "$choice" = 4 ]; then
        local hog_id
        hog_id="$(find_window hog 5 || true)"
        if [ -n "$hog_id" ]; then xdotool windowmove --sync "$hog_id" 0 580; fi
      fi
      since="$(word_count "$log")"
      size="$(last_word_field "$log" size)"
      offset="$(last_word_field "$log" offset)"
      local corners
      corners="$(awk -v s="$size" -v o="$offset" -v ws="${method_width_share[slot]}" \
        -v hs="${method_height_share[slot]}" -v least="$([ "$choice" = 4 ] && echo "$kHogSmallest" || echo 0)" \
        -v fw="$kFrameWidth" -v fh="$kFrameHeight" 'BEGIN {
          w = s * ws; h = s * hs; if (w < least) w = least; if (h < least) h = least
          cx = fw / 2 + o; cy = fh / 2
          printf "%d %d %d %d\n", cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h }')"
      # shellcheck disable=SC2086  # four numbers
      drag_in_window "$id" "${method_flags[slot]}" "${method_trackbars[slot]}" $corners ||
        cell_detail="picture of $window not found on the screen"
      local waited=0
      until selection_taken "$choice" "$log" "$since" "$work/tracker.out"; do
        [ "$waited" -ge 100 ] && break
        sleep 0.1
        waited=$((waited + 1))
      done
      if ! selection_taken "$choice" "$log" "$since" "$work/tracker.out"; then
        result="no drag"
        cell_detail="${cell_detail:-the drag at $corners in $window was not taken}"
      fi
    else
      result=failed
      cell_detail="no window $window"
    fi
  fi

  if [ -z "$result" ]; then
    pause "$settle"
    local extra=0
    until stands_still "$log"; do
      [ "$extra" -ge "$((kMaxExtraSettle * 10))" ] && break
      sleep 0.1
      extra=$((extra + 1))
    done
    if ! stands_still "$log"; then cell_detail="the robot was still moving when the window began"; fi
    local t0
    t0="$(last_log_time "$log")"
    pause "$seconds"
    pause 0.5  # lines of the window's last moments reach the file
    if ! kill -0 "$tracker_pid" 2>/dev/null; then
      cell_detail="robot_tracker ended early: $(tail -c 300 "$work/tracker.err")"
    fi
    result="$(awk -v t0="$t0" -v span="$seconds" -v fps="$fps" -v verbose="$verbose" '{
        t = substr($1, 3) + 0
        if (t <= t0 || t > t0 + span) next
        if ($2 ~ /^word=/) words++
        if ($2 ~ /^frame=/) { served++; seq = substr($2, 7) + 0; if (first == "") first = seq; last = seq }
      } END {
        printf "%.2f", words / (span * fps)
        if (verbose) printf " (rendered %.1f/s, served %.1f/s, words %.1f/s)", (last - first + 1) / span, served / span, words / span
      }' "$log")"
  fi
  if [ -n "$viewer_pid" ]; then stop_pid "$viewer_pid"; forget_pid "$viewer_pid"; fi
  stop_pid "$tracker_pid"; forget_pid "$tracker_pid"
  stop_pid "$sim_pid"; forget_pid "$sim_pid"
  if [ -n "$keep_dir" ]; then
    local name
    for name in sim.log tracker.out tracker.err; do cp "$work/$name" "$keep_dir/row$r-method$m.$name"; done
  fi
  cell_result="$result"
}

# --- The table ------------------------------------------------------------------------------
echo "robot_tracker at the camera's pace: words per second over the frame rate (1.00 = one word per picture)"
echo "CPU: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1), $cores_available cores;" \
  "tracker on cores $tracker_cores (one core: $one_core), robot_sim and Xvfb on $sim_cores"
echo "load before: $(uptime | sed 's/.*load average/load average/')"
echo "window: $seconds s after at least $settle s of settling; 640x480, robot_sim scenes ball, busy, poster, patch"
if [ -n "$share_note" ]; then echo "$share_note"; fi
echo
header="| Budget |"
rule="|---|"
for m in "${method_list[@]}"; do header+=" ${method_names[$(slot_of "$m")]} |"; rule+="---|"; done
echo "$header"
echo "$rule"
notes=()
for r in "${row_list[@]}"; do
  line="| ${row_labels[r - 1]} |"
  for m in "${method_list[@]}"; do
    if [ "${row_quota_us[r - 1]}" != 0 ] && [ -z "$cgroup" ]; then
      figure="skipped"
    else
      run_cell "$r" "$m"
      figure="$cell_result"
      if [ -n "$cell_detail" ]; then notes+=("row $r, method $m: $cell_detail"); fi
    fi
    line+=" $figure |"
  done
  echo "$line"
done
echo
echo "load after: $(uptime | sed 's/.*load average/load average/')"
for n in "${notes[@]}"; do echo "note: $n"; done
