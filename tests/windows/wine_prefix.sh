#!/bin/sh
# The Wine prefix of one run of the Windows unit tests.
#   wine_prefix.sh make PREFIX [x11]  a fresh prefix, windows on the null display
#                                     driver, or with x11 on the X display of DISPLAY
#   wine_prefix.sh remove PREFIX      its wineserver stopped, the folder gone
set -eu
action="$1"
prefix="$2"
display="${3:-null}"
export WINEPREFIX="$prefix" WINEDEBUG=-all
case "$action" in
  make)
    if [ -d "$prefix" ]; then wineserver -k 2>/dev/null || true; rm -rf "$prefix"; fi
    wineboot -i >/dev/null 2>&1
    # A program that crashes prints Wine's backtrace and exits, instead of waiting
    # for somebody to close a crash dialog (which holds the test until its timeout).
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    if [ "$display" = null ]; then
      # Windows open as on a screen nobody looks at: no X display needed.
      wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    fi
    wineserver -w
    ;;
  remove)
    if [ -d "$prefix" ]; then
      wineserver -k 2>/dev/null || true
      wineserver -w 2>/dev/null || true
      rm -rf "$prefix"
    fi
    ;;
  *) echo "usage: $0 make|remove PREFIX" >&2; exit 2 ;;
esac
