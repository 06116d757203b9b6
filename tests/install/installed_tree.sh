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

# Starts the window at PROGRAM offscreen for a user whose home is HOME_FOLDER (with its own TMPDIR
# there, and the cache folder WINDOW_CACHE when that is set) and waits until it has made its temp
# folder: "sleevit-<pid>" in TEMP_ROOT, or a private "sleevit-XXXXXX" in its TMPDIR when it may
# not use the root. Sets window_pid and window_temp.
start_window() { # start_window PROGRAM HOME_FOLDER TEMP_ROOT [FILE...]
  local program=$1 home=$2 temp_root=$3
  shift 3
  mkdir -p "$home/runtime" "$home/tmp"
  chmod 700 "$home/runtime"
  # Only the variables a desktop session would set; none of the caller's XDG folders. A German
  # user's messages setting, so a new user's language is Deutsch when the language files are found.
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" LANG=C.UTF-8 \
    LC_MESSAGES=de_DE.UTF-8 ${WINDOW_CACHE:+XDG_CACHE_HOME=$WINDOW_CACHE} QT_QPA_PLATFORM=offscreen \
    ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} \
    "$program" "$@" >"$home/window.log" 2>&1 &
  window_pid=$!
  window_temp=
  local waited=0
  # Waits for the window to be up, not for a time: it makes its temp folder when it is created.
  while [ -z "$window_temp" ]; do
    if [ -d "$temp_root/sleevit-$window_pid" ]; then
      window_temp=$temp_root/sleevit-$window_pid
    else
      window_temp=$(find "$home/tmp" -mindepth 1 -maxdepth 1 -name 'sleevit-*' -print -quit)
    fi
    [ -n "$window_temp" ] && break
    if ! kill -0 "$window_pid" 2>/dev/null || [ $waited -ge 1200 ]; then
      fail "the window $program did not start: $(cat "$home/window.log")"
      kill -KILL "$window_pid" 2>/dev/null
      return 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
  check "while it runs, the window's own temp folder is for its user alone" test "$(stat -c %a "$window_temp")" = 700
}

# Ends the window as a session's end does; fails unless it closed by itself with status 0 and took
# its temp folder along.
stop_window() { # stop_window PID TEMP_FOLDER HOME_FOLDER
  kill -TERM "$1"
  local status=0
  wait "$1" || status=$?
  check "the window closes on SIGTERM with status 0 (was $status): $(cat "$3/window.log")" test $status -eq 0
  check "the window removed its temp folder at close" test ! -e "$2"
}

run_window() { # run_window PROGRAM HOME_FOLDER TEMP_ROOT [FILE...]
  start_window "$@" && stop_window "$window_pid" "$window_temp" "$2"
}

# A folder of the user's that no window may ever empty: folders named by years, and pictures.
photo_folder() { # photo_folder FOLDER
  mkdir -p "$1/2019" "$1/2020"
  echo x >"$1/2019/tax.pdf"
  echo x >"$1/2020/holiday.jpg"
  echo x >"$1/cover1.jpg"
}
photos_whole() { # photos_whole FOLDER
  test -f "$1/2019/tax.pdf" -a -f "$1/2020/holiday.jpg" -a -f "$1/cover1.jpg"
}

# Installed: the user's files go to the XDG folders of a fresh home.
home=$work/home
cache=$home/.cache/sleevit/temp
# The user's own numbered folder, and one an earlier version left, named by a number only.
mkdir -p "$cache/2021" "$cache/1"
echo x >"$cache/2021/tax.pdf"
touch "$cache/1/cover1.jpg"
touch "$work/mark"
ls "$prefix/bin" >"$work/bin-before"
# A window killed while it runs leaves its folder behind; another one runs while the next starts.
crashed= running= running_pid=
if start_window "$prefix/bin/sleevit" "$home" "$cache"; then
  crashed=$window_temp
  kill -KILL "$window_pid"
  wait "$window_pid" 2>/dev/null || true
  touch "$crashed/cover1.jpg"
fi
if start_window "$prefix/bin/sleevit" "$home" "$cache"; then
  running=$window_temp running_pid=$window_pid
  touch "$running/temp.jpg"
fi
if run_window "$prefix/bin/sleevit" "$home" "$cache" "$work/missing.mp3"; then
  check "the settings land in XDG_CONFIG_HOME" test -f "$home/.config/sleevit/sleevit.ini"
  check "the settings folder is for its user alone" test "$(stat -c %a "$home/.config/sleevit")" = 700
  # Deutsch of the installation is found and chosen for a German user: the second entry, after English.
  check "the installed language files are found" grep -qx 'LangIndex=1' "$home/.config/sleevit/sleevit.ini"
  check "the user's own language folder is made" test -d "$home/.local/share/sleevit/lang"
  check "the window kept its files in its cache folder" test "$(dirname "$window_temp")" = "$cache"
  check "a killed window's folder is removed at start" test -n "$crashed" -a ! -e "$crashed"
  check "a running window's folder is left alone" test -f "$running/temp.jpg"
  check "the user's numbered folders are left alone" test -f "$cache/2021/tax.pdf" -a -f "$cache/1/cover1.jpg"
  check "nothing is written beside the installed programs" \
    test -z "$(find "$prefix" -newer "$work/mark" -print -quit)"
fi
[ -n "$running" ] && stop_window "$running_pid" "$running" "$home"

# Installed, with a cache folder everyone may write to, where another user planted the program's
# temp folder as a link to the administrator's photos: the window keeps to a private folder.
if [ "$(id -u)" -eq 0 ]; then
  chmod 711 "$work"
  shared=$work/shared
  mkdir -m 1777 "$shared"
  photo_folder "$work/photos"
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    sh -c 'mkdir -m 777 "$1/sleevit" && ln -s "$2" "$1/sleevit/temp"' planted "$shared" "$work/photos" ||
    fail "user 65534 could not plant the link"
  home3=$work/home3
  if WINDOW_CACHE=$shared run_window "$prefix/bin/sleevit" "$home3" "$shared/sleevit/temp"; then
    check "a window whose temp folder another user planted keeps to a private folder" \
      test "$(dirname "$window_temp")" = "$home3/tmp"
  fi
  check "nothing behind another user's link is touched" photos_whole "$work/photos"
else
  echo "SKIP: a link planted by another user: only an administrator can act as another user here"
fi

# Portable: a copy of the programs in a folder of their own keeps everything beside itself.
portable=$work/portable
mkdir -p "$portable/temp/2021"
echo x >"$portable/temp/2021/tax.pdf"
cp "$prefix/bin/sleevit" "$prefix/bin/sleevit-cli" "$portable/"
cp -r "$prefix/share/sleevit/lang" "$portable/lang"
home2=$work/home2
if run_window "$portable/sleevit" "$home2" "$portable/temp"; then
  check "a portable copy keeps its settings beside it" grep -qx 'LangIndex=1' "$portable/sleevit.ini"
  check "a portable copy keeps its temp folder beside it" test "$(dirname "$window_temp")" = "$portable/temp"
  check "a portable copy leaves the user's numbered folders in its temp folder alone" test -f "$portable/temp/2021/tax.pdf"
  check "a portable copy writes nothing into the user's configuration" test ! -e "$home2/.config/sleevit/sleevit.ini"
  check "a portable copy writes nothing into the user's cache" test ! -e "$home2/.cache/sleevit"
fi

# Portable, with its temp folder a link to the user's photos: a private folder, the photos whole.
portable2=$work/portable2
mkdir -p "$portable2"
cp "$prefix/bin/sleevit" "$portable2/"
photo_folder "$work/photos2"
ln -s "$work/photos2" "$portable2/temp"
if run_window "$portable2/sleevit" "$home2" "$portable2/temp"; then
  check "a portable copy whose temp folder is a link keeps to a private folder" \
    test "$(dirname "$window_temp")" = "$home2/tmp"
fi
check "nothing behind the temp folder's link is touched" photos_whole "$work/photos2"

finish "the installed tree"
echo "The installed tree, its desktop files and its programs are as they should be."
