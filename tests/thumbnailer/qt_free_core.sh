#!/usr/bin/env bash
# The icon core, the command-line programs and what they share stay free of Qt, so that a
# thumbnail costs no more than starting a small program: no Qt header (nor a header of the
# window's side, which brings Qt's) in their folders, and no Qt library in the thumbnailer.
# Usage: qt_free_core.sh SOURCE_DIR THUMBNAILER
set -euo pipefail
source_dir="$1"
thumbnailer="$2"

core=(icons command_line thumbnailer extractor platform/files platform/graphics platform/system platform/text)
window_side='#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]|qt[a-z]|platform/forms/|platform/text/qt/|browsing/|main_window/|app/)'
found="$(cd "$source_dir/src" && grep -rnE "$window_side" "${core[@]}" --exclude-dir=qt || true)"
if [ -n "$found" ]; then
  echo "not ok - the icon core includes the window's side (Qt):" >&2
  echo "$found" >&2
  exit 1
fi
echo "ok - no Qt header in src/{$(IFS=,; echo "${core[*]}")} outside platform/text/qt"

qt_libraries="$(ldd "$thumbnailer" | grep -E 'libQt[0-9]' || true)"
if [ -n "$qt_libraries" ]; then
  echo "not ok - $(basename "$thumbnailer") loads Qt:" >&2
  echo "$qt_libraries" >&2
  exit 1
fi
echo "ok - $(basename "$thumbnailer") loads no Qt library"
