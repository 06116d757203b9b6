#!/usr/bin/env bash
# Installs what is missing, builds and starts Sleevit.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --runtime
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
if [ -x build/bin/sleevit ]; then
  exec build/bin/sleevit "$@"
elif [ -x build/bin/sleevit-cli ]; then
  echo "The window is not built yet; starting the command line instead."
  exec build/bin/sleevit-cli "${@:---help}"
else
  echo "Neither the window nor sleevit-cli is built yet; the core library and its tests are."
fi
