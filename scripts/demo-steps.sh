#!/usr/bin/env bash
# Drives the library manager under Xvfb as a user would, saving a screenshot after each step.
set -uo pipefail

shot() {  # the whole screen
  import -window root "$SHOTS/$1.png" 2>/dev/null && echo "Screenshot: $SHOTS/$1.png"
}
# The visible windows titled "tessaly PC" as "id width height" lines.
windows() {
  local id
  for id in $(xdotool search --onlyvisible --name "^tessaly PC$" 2>/dev/null); do
    xdotool getwindowgeometry --shell "$id" 2>/dev/null |
      awk -F= -v id="$id" '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print id, w, h}'
  done
}
# A visible dialog (narrower than the main window), waiting up to $1 s.
dialog() {
  local i id
  for ((i = 0; i < ${1:-20} * 10; i++)); do
    id=$(windows | awk '$2 < 700 {print $1}' | tail -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
click() {  # click WINDOW X Y (relative to the window)
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}
size() {  # size WINDOW: "width height"
  windows | awk -v id="$1" '$1 == id {print $2, $3}'
}

# First start: a welcome box, then the sign-in dialog.
box=$(dialog 20) || { echo "the manager showed no window"; exit 1; }
shot 1-first-start
read -r w h <<< "$(size "$box")"
click "$box" $((w - 50)) $((h - 23))  # OK
sleep 1
login=$(dialog 20) || { echo "no sign-in dialog"; exit 1; }
click "$login" 197 106 && xdotool type --delay 20 "demo"        # id
click "$login" 197 142 && xdotool type --delay 20 "demo1234"    # password
shot 2-sign-in
click "$login" 364 123                                          # sign in
sleep 8
shot 3-bookshelf

# The first book's menu.
main=$(windows | awk '$2 >= 700 {print $1}' | head -1)
[ -n "$main" ] || { echo "no main window"; exit 1; }
xdotool mousemove --window "$main" 342 216 click 3
sleep 1
shot 4-tile-menu

# Download it; the simulator holds the book back for a moment so the progress shows.
curl -s -X POST --data "/ebook/download.do delay=2500" "http://127.0.0.1:$SIM_PORT/admin/faults" >/dev/null
xdotool mousemove --window "$main" 380 226 click 1   # "다운로드", the menu's first row
sleep 1.2
shot 5-download-in-progress
sleep 5
shot 6-downloaded

# The reader: the downloaded book opens from a double-click on its tile; pages turn with the
# keyboard; the close button sends the close signal back to the library.
reader_window() {  # waits up to $1 s for the reader's window
  local i id
  for ((i = 0; i < ${1:-20} * 10; i++)); do
    id=$(xdotool search --onlyvisible --name " - LARKSPIRE$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
open_tile() {  # double-clicks the first tile until a reader shows (the manager may be busy)
  local try
  for try in 1 2 3; do
    xdotool mousemove --window "$main" 342 216 click --repeat 2 --delay 80 1
    reader_window 15 >/dev/null && return 0
  done
  return 1
}
read_book() {  # read_book NAME: screenshots of the opened book, two pages on, then closes it
  local rd w h
  rd=$(reader_window 30) || { echo "the reader did not open"; return 1; }
  sleep 2
  shot "$1-opened"
  read -r w h <<< "$(xdotool getwindowgeometry --shell "$rd" | awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w, h}')"
  xdotool mousemove --window "$rd" $((w / 2)) $((h / 2)) click 1
  sleep 0.3
  xdotool key --window "$rd" Right; sleep 0.4; xdotool key --window "$rd" Right; sleep 1
  shot "$1-pages-turned"
  click "$rd" $((w - 16)) 10  # close
  sleep 2
}
open_tile
read_book 7-reader-epub
# A PDF: found with the library's search box, downloaded and opened by a double-click.
click "$main" 760 43 && xdotool type --delay 30 "Signals"
sleep 1.5
open_tile
read_book 8-reader-pdf
shot 9-library-after-reading
