#!/usr/bin/env bash
# Installs the build into a temporary prefix, with the XDG folders pointed at a
# temporary home, and checks what an installation must provide: both
# programs, the desktop entry naming the installed program, the icons in the
# hicolor theme and the safhar: scheme registered for the entry.
set -euo pipefail
build=${1:?usage: install_test.sh <build dir>}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_DATA_DIRS=$tmp/prefix/share
unset XDG_CURRENT_DESKTOP DESTDIR
prefix=$tmp/prefix
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install failed"; }

for program in safhar-library safhar-library-web; do
  [[ -x $prefix/bin/$program ]] || fail "$program is not installed"
done

entry=$prefix/share/applications/safhar-library.desktop
[[ -f $entry ]] || fail "no desktop entry"
grep -qx "Exec=$prefix/bin/safhar-library %u" "$entry" || fail "the entry does not start the installed program: $(grep Exec "$entry")"
grep -qx "Icon=safhar-library" "$entry" || fail "the entry names another icon"
grep -q "^MimeType=.*x-scheme-handler/safhar;" "$entry" || fail "the entry does not claim safhar: links"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry" || fail "the entry is not valid"; fi

png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3*256+$4 "x" $7*256+$8 }'; }
for size in 16 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/safhar-library.png
  [[ -f $icon ]] || fail "no ${size}px icon"
  [[ $(png_size "$icon") == "${size}x${size}" ]] || fail "the ${size}px icon is $(png_size "$icon")"
done
[[ -f $prefix/share/icons/hicolor/scalable/apps/safhar-library.svg ]] || fail "no scalable icon"

handler=$(xdg-mime query default x-scheme-handler/safhar)
[[ $handler == safhar-library.desktop ]] || fail "safhar: links go to '$handler'"
grep -q "x-scheme-handler/safhar=safhar-library.desktop" "$XDG_CONFIG_HOME/mimeapps.list" || fail "mimeapps.list has no entry"
echo "install test: passed"
