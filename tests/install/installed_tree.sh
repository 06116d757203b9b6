#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets: the installed tree, the
# desktop entry, the metainfo and the manual page as their own tools judge them, the installed
# command line, and the installed window (offscreen) keeping its settings and temp files in the
# user folders of a temporary home. A copy of the programs in a folder of their own shows the
# portable way beside it.
#   installed_tree.sh BUILD_FOLDER
set -euo pipefail
build=$1
id=org.sleevit.Sleevit
source "$(dirname "$0")/checks.sh"
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  "$@" || fail "$what"
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }

# The tree.
for file in bin/sleevit bin/sleevit-cli share/sleevit/lang/Deutsch.lng share/sleevit/lang/Français.lng \
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml share/icons/hicolor/scalable/apps/$id.svg \
  share/icons/hicolor/256x256/apps/$id.png share/man/man1/sleevit-cli.1.gz; do
  check "$file is installed" test -f "$prefix/$file"
done
check "the programs are executable" test -x "$prefix/bin/sleevit" -a -x "$prefix/bin/sleevit-cli"
# PNG signature, then the IHDR chunk's width and height.
check "the icon is a 256 x 256 PNG picture" test \
  "$(od -An -tx1 -N24 "$prefix/share/icons/hicolor/256x256/apps/$id.png" | tr -d ' \n')" = \
  "89504e470d0a1a0a0000000d494844520000010000000100"

# The desktop entry, the metainfo and the manual page, judged by their own tools.
desktop-file-validate "$prefix/share/applications/$id.desktop" >"$work/desktop.log" 2>&1 ||
  fail "desktop-file-validate rejects the desktop entry: $(cat "$work/desktop.log")"
check "the desktop entry opens MP3 files with sleevit" grep -qx 'Exec=sleevit %F' "$prefix/share/applications/$id.desktop"
check "the desktop entry offers itself for audio/mpeg" grep -qx 'MimeType=audio/mpeg;' "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli rejects the metainfo: $(cat "$work/appstream.log")"
if MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/sleevit-cli.1.gz" >"$work/man.txt" 2>"$work/man.err"; then
  check "the manual page renders without warnings" test ! -s "$work/man.err"
  check "the manual page names its commands" grep -q 'sleevit-cli embed' "$work/man.txt"
else
  fail "man -l cannot render the manual page: $(cat "$work/man.err")"
fi

# The installed command line.
check "the installed sleevit-cli answers --help" "$prefix/bin/sleevit-cli" --help >"$work/help.txt"
check "its help names the commands" grep -q 'embed' "$work/help.txt"

# Runs the window at PROGRAM offscreen for a user whose home is HOME_FOLDER until it has made
# its temp folder inside TEMP_ROOT, then ends it as a session's end does; fails unless it closed by
# itself with status 0. Prints its process id.
run_window() { # run_window PROGRAM HOME_FOLDER TEMP_ROOT [FILE...]
  local program=$1 home=$2 temp_root=$3
  shift 3
  mkdir -p "$home/runtime"
  chmod 700 "$home/runtime"
  # Only the variables a desktop session would set; none of the caller's XDG folders. A German
  # user's messages setting, so a new user's language is Deutsch when the language files are found.
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 LC_MESSAGES=de_DE.UTF-8 \
    QT_QPA_PLATFORM=offscreen ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} \
    "$program" "$@" >"$home/window.log" 2>&1 &
  local pid=$! waited=0
  # Waits for the window to be up, not for a time: it makes its temp folder when it is created.
  until [ -d "$temp_root/$pid" ]; do
    if ! kill -0 "$pid" 2>/dev/null || [ $waited -ge 1200 ]; then
      fail "the window $program did not start: $(cat "$home/window.log")"
      kill -KILL "$pid" 2>/dev/null
      return 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
  check "while it runs, the window's own temp folder is for its user alone" \
    test "$(stat -c %a "$temp_root/$pid")" = 700
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  check "the window closes on SIGTERM with status 0 (was $status): $(cat "$home/window.log")" test $status -eq 0
  check "the window removed its temp folder at close" test ! -e "$temp_root/$pid" -a ! -e "$temp_root/$pid.lock"
}

# Installed: the user's files go to the XDG folders of a fresh home.
home=$work/home
cache=$home/.cache/sleevit/temp
mkdir -p "$cache/1" "$cache/2"
# A folder named after a process that lives (init), but whose lock nobody holds: left by an ended
# program whose id was given again. And one whose lock is held, as by another running window (the
# window inherits this descriptor, but its own open of the file is another one, which waits in vain).
touch "$cache/1/cover1.jpg" "$cache/2/temp.jpg"
exec {lock}>"$cache/2.lock"
flock -n "$lock"
touch "$work/mark"
ls "$prefix/bin" >"$work/bin-before"
if run_window "$prefix/bin/sleevit" "$home" "$cache" "$work/missing.mp3"; then
  check "the settings land in XDG_CONFIG_HOME" test -f "$home/.config/sleevit/sleevit.ini"
  check "the settings folder is for its user alone" test "$(stat -c %a "$home/.config/sleevit")" = 700
  # Deutsch of the installation is found and chosen for a German user: the second entry, after English.
  check "the installed language files are found" grep -qx 'LangIndex=1' "$home/.config/sleevit/sleevit.ini"
  check "the user's own language folder is made" test -d "$home/.local/share/sleevit/lang"
  check "an ended program's folder is removed at start" test ! -e "$cache/1"
  check "a running program's folder is left alone" test -f "$cache/2/temp.jpg"
  check "nothing is written beside the installed programs" \
    test -z "$(find "$prefix" -newer "$work/mark" -print -quit)"
fi
exec {lock}>&-

# Portable: a copy of the programs in a folder of their own keeps everything beside itself.
portable=$work/portable
mkdir -p "$portable"
cp "$prefix/bin/sleevit" "$prefix/bin/sleevit-cli" "$portable/"
cp -r "$prefix/share/sleevit/lang" "$portable/lang"
home2=$work/home2
if run_window "$portable/sleevit" "$home2" "$portable/temp"; then
  check "a portable copy keeps its settings beside it" grep -qx 'LangIndex=1' "$portable/sleevit.ini"
  check "a portable copy writes nothing into the user's configuration" test ! -e "$home2/.config/sleevit/sleevit.ini"
  check "a portable copy writes nothing into the user's cache" test ! -e "$home2/.cache/sleevit"
fi

finish "the installed tree"
echo "The installed tree, its desktop files and its programs are as they should be."
