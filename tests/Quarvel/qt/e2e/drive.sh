# Driving the real Quarvel under a virtual X server by keys and clicks, with
# a checked screenshot after each step. The caller sets $work, $out, $screen
# and $quarvel (the program's process) and defines fail.

# A display of its own, without authorization, so that a user's four
# variables are all the program needs.
start_display() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=:$(head -1 "$work/display")
}

# A top-level window by its exact title; waits for it.
window() {
  local id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1) && [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$quarvel" 2>/dev/null || fail "Quarvel ended while waiting for \"$1\""
    sleep 0.2
  done
  return 1
}
gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "\"$1\" is still open"
}
keys() { xdotool key --delay 60 "$@"; sleep 0.4; }
type_text() { xdotool type --delay 20 "$1"; sleep 0.3; }
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; sleep 0.3; }
step=0
# shot NAME WINDOW-TITLE [more titles]: a screenshot after the step; each
# window named is there, and its area, its top band (menu or first controls)
# and its middle are drawn.
shot() {
  local name=$1 file id
  shift
  step=$((step + 1))
  file=$out/$(printf '%02d' "$step")-$name.png
  sleep 0.6
  "$screen" grab "$file" || fail "no screenshot after $name"
  for title in "$@"; do
    id=$(window "$title") || fail "after $name: no window \"$title\""
    eval "$(xdotool getwindowgeometry --shell "$id")"
    "$screen" drawn "$file" "$name: $title" "$X" "$Y" "$WIDTH" "$HEIGHT" 400 || fail "after $name: \"$title\" is blank"
    "$screen" drawn "$file" "$name: $title, top" "$X" "$Y" "$WIDTH" $((HEIGHT / 5 > 40 ? HEIGHT / 5 : 40)) 60 \
      || fail "after $name: the top of \"$title\" is blank"
    "$screen" drawn "$file" "$name: $title, middle" "$X" $((Y + HEIGHT / 3)) "$WIDTH" $((HEIGHT / 3)) 30 \
      || fail "after $name: the middle of \"$title\" is blank"
  done
  echo "screenshot kept in $file"
}

