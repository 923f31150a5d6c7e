#!/usr/bin/env bash
# Starts the suite on the sample recordings as ./run.sh does (study tree expanded) under a real X
# server, takes a screenshot of the screen once its window is up, closes it and checks that it
# ended cleanly and wrote its settings.
# Arguments: program, samples folder, screenshot file.
set -euo pipefail
program=$1 samples=$2 screenshot=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Arguments: screenshot file, then the program and its arguments.
set -u
shot=$1
shift
"$@" &
pid=$!
# Waits for the window (at most a minute, then the test fails). Found once is enough: a walk of
# the window tree fails now and then where a short-lived window (a progress dialog) goes while it
# is walked, so the tree is not asked again.
shown=0
for _ in $(seq 600); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Vireltra v\.'; then shown=1; break; fi
  if ! kill -0 "$pid" 2>/dev/null; then echo "the suite ended before its window appeared"; exit 1; fi
  sleep 0.1
done
[ "$shown" = 1 ] || { echo "no window"; kill "$pid"; exit 1; }
# The window is mapped; let it paint before the picture is taken.
sleep 1
import -window root "$shot"
kill -TERM "$pid"
wait "$pid"
SESSION
chmod +x "$work/session.sh"

mkdir -p "$(dirname "$screenshot")"
status=0
# -noreset: by default the server starts itself anew each time its last client leaves; when the
# waiting loop's xwininfo leaves while the suite is still connecting, that restart drops the suite's
# half-made connection and the suite ends with "could not connect to display".
xvfb-run -a -e "$work/xvfb.log" -s "-screen 0 1280x800x24 -noreset" "$work/session.sh" "$screenshot" "$program" -e 4 \
  "$samples"/*.xml "$samples"/*.ecg || status=$?
if [ "$status" -ne 0 ]; then
  echo "the suite ended with status $status"
  [ -s "$work/xvfb.log" ] && { echo "what the X server said:"; cat "$work/xvfb.log"; }
  exit 1
fi
for file in Vireltra.txt MainFrame.txt; do
  [ -s "$XDG_CONFIG_HOME/Zevo/Vireltra/$file" ] || { echo "$file was not written"; exit 1; }
done
[ -s "$screenshot" ] || { echo "no screenshot"; exit 1; }
echo "window shown, closed cleanly, settings written"
