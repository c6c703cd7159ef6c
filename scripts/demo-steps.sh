#!/usr/bin/env bash
# Drives the library manager under Xvfb as a user would, saving a screenshot after each step.
set -uo pipefail
# The steps type Korean text: xdotool needs a UTF-8 locale for that, whatever the caller's is
# (the programs themselves run in the caller's locale).
export LC_ALL=C.UTF-8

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
named() {  # named TITLE SECONDS: a visible window with that title, waiting up to SECONDS
  local i id
  for ((i = 0; i < $2 * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "^$1$" 2>/dev/null | head -1)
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

# Covers come from a slow image server: the shelf shows first, the covers follow.
curl -s -X POST --data "/img/ delay=4000 count=0" "http://127.0.0.1:$SIM_PORT/admin/faults" >/dev/null

# First start: a welcome box, then the sign-in dialog.
box=$(dialog 20) || { echo "the manager showed no window"; exit 1; }
shot 1-first-start
read -r w h <<< "$(size "$box")"
click "$box" $((w - 50)) $((h - 23))  # OK
sleep 1
login=$(dialog 20) || { echo "no sign-in dialog"; exit 1; }
# It is placed over the main window once that is up: wait until it stays put, then sign in
# (typing again if a keystroke went astray).
last=""
for ((i = 0; i < 30; i++)); do
  pos=$(xdotool getwindowgeometry "$login" 2>/dev/null | head -2 | tr -d '\n')
  [ -n "$pos" ] && [ "$pos" = "$last" ] && break
  last=$pos
  sleep 0.5
done
signed_in=""
for attempt in 1 2 3; do
  click "$login" 197 106 && xdotool key ctrl+a BackSpace && xdotool type --delay 20 "demo"
  click "$login" 197 142 && xdotool key ctrl+a BackSpace && xdotool type --delay 20 "demo1234"
  [ "$attempt" = 1 ] && shot 2-sign-in
  click "$login" 364 123                                          # sign in
  for ((i = 0; i < 20; i++)); do
    sleep 0.5
    if [ -z "$(windows | awk '$2 < 700 {print $1}')" ]; then signed_in=1; break; fi
  done
  [ -n "$signed_in" ] && break
  xdotool key Return  # a box about the fields, if any
  sleep 0.5
done
[ -n "$signed_in" ] || { echo "the sign-in did not complete"; exit 1; }
sleep 4
shot 3-bookshelf
# The covers still arriving, then all there; the notice line at the bottom moves on every 10 s.
curl -s -X DELETE "http://127.0.0.1:$SIM_PORT/admin/faults" >/dev/null
sleep 6
shot 3b-covers-arrived-notice
sleep 10.5
shot 3c-next-notice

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
read_book() {  # read_book NAME [STEPS]: screenshots of the opened book, two pages on, STEPS, close
  local rd w h
  rd=$(reader_window 30) || { echo "the reader did not open"; return 1; }
  sleep 2
  shot "$1-opened"
  read -r w h <<< "$(xdotool getwindowgeometry --shell "$rd" | awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w, h}')"
  xdotool mousemove --window "$rd" $((w / 2)) $((h / 2)) click 1
  sleep 0.3
  xdotool key --window "$rd" Right; sleep 0.4; xdotool key --window "$rd" Right; sleep 1
  shot "$1-pages-turned"
  [ -n "${2:-}" ] && "$2" "$rd" "$w" "$h"
  click "$rd" $((w - 16)) 10  # close
  sleep 2
}
open_tile
read_book 7-reader-epub
# A PDF: found with the library's search box, downloaded and opened by a double-click. The box
# sits 100 px left of the window's right edge at any width.
search_x=$(( $(size "$main" | cut -d' ' -f1) - 100 ))
click "$main" "$search_x" 43 && xdotool type --delay 30 "Signals"
sleep 1.5
# Reading data in the PDF: a highlighted passage, a note, the side panel's lists and a search.
reading_data() {  # reading_data WINDOW WIDTH HEIGHT
  local rd=$1 w=$2 h=$3
  click "$rd" 247 44                               # highlight tool
  xdotool mousemove --window "$rd" $((w / 2 - 200)) 260 mousedown 1
  xdotool mousemove --window "$rd" $((w / 2)) 262; sleep 0.2
  xdotool mousemove --window "$rd" $((w / 2 + 150)) 262 mouseup 1; sleep 0.5
  click "$rd" 219 44                               # note tool
  click "$rd" $((w / 2 + 220)) 330
  xdotool type --delay 30 "Check this passage"
  xdotool key ctrl+Return; sleep 0.5
  click "$rd" 10 $((67 + (h - 91) * 43 / 100 + 25))  # show the side panel
  click "$rd" 128 80                               # its notes and highlights
  shot 8-reader-pdf-highlight-and-note
  click "$rd" 28 80                                # its contents
  shot 8-reader-pdf-contents
  click "$rd" $((w - 110)) 44 && xdotool type --delay 30 "signal"
  xdotool key Return; sleep 1
  shot 8-reader-pdf-search
}
open_tile
read_book 8-reader-pdf reading_data
shot 9-library-after-reading

# Back to the whole library: Esc in the search box ends the search.
click "$main" "$search_x" 43 && xdotool key Escape
sleep 1

# The left pane: two new shelves, named in place.
xdotool mousemove --window "$main" 196 237 click 1   # "내 책장 추가"
sleep 0.5
xdotool type --delay 150 "소설" && sleep 0.3 && xdotool key Return
sleep 0.3
xdotool mousemove --window "$main" 196 237 click 1
sleep 0.5
xdotool type --delay 150 "만화" && sleep 0.3 && xdotool key Return
sleep 0.5
# The first book onto the first shelf: select it, then the main menu's "내 책장에 추가".
xdotool mousemove --window "$main" 342 216 click 1
sleep 0.3
xdotool mousemove --window "$main" 36 10 click 1     # main menu button
sleep 0.8
shot 10-main-menu
xdotool key Down Down Right Down Down Down Right Return  # "내 책장" > "내 책장에 추가" > "소설"
sleep 0.5
xdotool mousemove --window "$main" 80 270 click 1    # the shelf "소설"
sleep 1
shot 11-left-pane-shelf

# The list pane, sorted by title.
xdotool mousemove --window "$main" 80 118 click 1    # back to " 내 모든 책"
sleep 0.5
xdotool mousemove --window "$main" 23 44 click 1     # list view
sleep 1
xdotool mousemove --window "$main" 480 80 click --repeat 2 --delay 80 1  # the "제목" heading
sleep 0.5; xdotool mousemove --window "$main" 480 147 click 1   # its third row
sleep 0.8
shot 12-list-pane-sorted

# Download all, with the store refusing two books: the download-error list.
curl -s -X POST --data "/ebook/download.do result=551 count=2" \
    "http://127.0.0.1:$SIM_PORT/admin/faults" >/dev/null
xdotool mousemove --window "$main" 36 10 click 1
sleep 0.8
xdotool key Down Right Down Down Return              # "내 서재" > "책 전체 다운로드"
sleep 1
ask=$(dialog 10) || { echo "no question before downloading all books"; exit 1; }
xdotool key Return                                   # "확인"
errors=$(named "다운로드 오류 목록" 60) || { echo "no download-error list"; exit 1; }
sleep 0.5
shot 13-download-errors
click "$errors" 444 242                              # "확인"
sleep 0.5
named "다운로드 오류 목록" 1 > /dev/null && { echo "the download-error list stayed open"; exit 1; }

# The window menu: a right click on the header, then its about item.
xdotool mousemove --window "$main" 400 12 click 3
sleep 0.8
shot 14-window-menu
xdotool key a
named "tessaly PC 정보" 6 > /dev/null || { echo "no about box from the window menu"; exit 1; }
sleep 0.3
shot 15-about-box
xdotool key Return
sleep 0.5
exit 0
