#!/usr/bin/env bash
# unit_test.sh SYSTEMD_ANALYZE UNIT: the tracker's unit runs sandboxed (an
# exposure of at most 2.0 of 10 by systemd-analyze security, with the settings
# the page names), needs no VNC screen and serves the page on loopback.
set -euo pipefail
analyze="$1"
unit="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Exposure in tenths: 20 is "2.0"; systemd-analyze fails above it.
report="$("$analyze" security --offline=yes --threshold=20 "$unit" 2>&1)" ||
  fail "exposure above 2.0: $(grep 'Overall exposure' <<<"$report")"
grep -q 'Overall exposure level for robot-tracker.service: [0-9.]* OK' <<<"$report" ||
  fail "no OK rating: $(tail -n 1 <<<"$report")"
echo "$(grep 'Overall exposure' <<<"$report")"

for setting in NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes PrivateDevices=yes \
  CapabilityBoundingSet= DynamicUser=yes; do
  grep -qx "$setting" "$unit" || fail "no $setting"
done
grep -qx 'Environment=PAGE_ADDRESS=127.0.0.1:8090' "$unit" || fail "the page is not on loopback"
! grep -qiE 'vnc|DISPLAY=' "$unit" || fail "still tied to a VNC screen"
grep -qx 'ExecStart=/usr/bin/robot_tracker' "$unit" || fail "not the packaged program"
