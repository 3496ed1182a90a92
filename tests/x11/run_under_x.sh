#!/usr/bin/env bash
# Runs a test program on a private X server (Xvfb) with a window manager (openbox), so
# that input and painting go through a real window system rather than the offscreen
# platform. Exits 77 (skipped) when Xvfb or openbox is not installed.
#   run_under_x.sh PROGRAM [ARGS...]
set -u
for tool in Xvfb openbox; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (tools/deps.sh installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
cleanup() {
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display number, so parallel runs do not collide;
# ORVANTIS_X_DISPLAY=N asks for display :N instead (where several share a machine and
# each keeps to its own numbers).
if [ -n "${ORVANTIS_X_DISPLAY:-}" ]; then
    Xvfb ":$ORVANTIS_X_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp 2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
        if xprop -display ":$ORVANTIS_X_DISPLAY" -root >/dev/null 2>&1; then
            echo "$ORVANTIS_X_DISPLAY" >"$work/display"
            break
        fi
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
else
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
fi
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(cat "$work/display")"
openbox --sm-disable >"$work/wm.log" 2>&1 &
wm=$!
# The window manager owns the screen once it has set its supporting-window property.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

export QT_QPA_PLATFORM=xcb
"$@"
