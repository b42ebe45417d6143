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

# How long a step may take to show or close a window, in seconds: a
# sanitized build on a loaded machine takes many times a quiet one's time.
step_wait=${ZARN_E2E_STEP_WAIT:-180}

# A top-level window by its exact title; waits for it.
window() {
  local id end=$(($(date +%s) + step_wait))
  while :; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1) && [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$quarvel" 2>/dev/null || fail "Quarvel ended while waiting for \"$1\""
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.2
  done
}
gone() {
  local end=$(($(date +%s) + step_wait))
  while xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$end" ] || fail "\"$1\" is still open"
    sleep 0.1
  done
}
# Waits until the command succeeds; false when it never did.
until_true() {
  local end=$(($(date +%s) + step_wait))
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# Ends every process of a prefix: the programs started from its folders (the
# services its install started) and those started with it as ZARN_PREFIX.
# SIGTERM first (a service stops as on net stop), SIGKILL for what is left.
prefix_processes() {
  local prefix=$1
  # Processes come and go while they are read: errors are expected.
  {
    find /proc/[0-9]*/exe -maxdepth 0 -lname "$prefix/*" 2>/dev/null || true
    grep -lzxF "ZARN_PREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null || true
  } | sed -n 's|^/proc/\([0-9]*\)/.*|\1|p' | { grep -vx -e "$$" -e "$BASHPID" || true; } | sort -u
}
end_prefix_processes() {
  local prefix=$1 pids signal
  for signal in TERM KILL; do
    pids=$(prefix_processes "$prefix")
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    kill -s $signal $pids 2>/dev/null || true
    local end=$(($(date +%s) + 10))
    while [ -n "$(prefix_processes "$prefix")" ]; do
      [ "$(date +%s)" -lt "$end" ] || continue 2
      sleep 0.2
    done
    return 0
  done
}
keys() { xdotool key --delay 60 "$@"; sleep 0.4; }
# How many windows of this exact title show.
titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
# enter_path TITLE PATH: types PATH into the file dialog TITLE and confirms it.
# A dialog that has just shown may not have its name field focused yet, so
# the first keys can land elsewhere; the dialog then says the file is not
# there, in a box of its own title, and the path is typed again.
enter_path() {
  local title=$1 path=$2 dialog try
  for try in 1 2 3; do
    dialog=$(window "$title") || return 1
    focus "$dialog"
    keys ctrl+a
    type_text "$path"
    keys Return
    until_true eval '[ "$(titled "$title")" -ne 1 ]' || return 1
    [ "$(titled "$title")" -eq 0 ] && return 0
    echo "\"$title\" did not take the path typed (try $try)"
    keys Return
    until_true eval '[ "$(titled "$title")" -eq 1 ]' || return 1
  done
  return 1
}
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

