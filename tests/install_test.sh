#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks the installed app as a person would use it: the
# tour passes from another working directory, --version answers, the desktop entry, icon and man
# page are in place, and without its assets the app says where it looked.
#
# Usage: tests/install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$1
source=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/aula-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "install test: $1" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
    cat "$prefix.log" >&2
    rm -f "$prefix.log"
    fail "cmake --install $build --prefix $prefix failed"
}
rm -f "$prefix.log"
app=$prefix/bin/aula
[[ -x $app ]] || fail "$app is not an executable"

for file in share/aula/build.json share/applications/aula.desktop \
    share/icons/hicolor/256x256/apps/aula.png share/man/man1/aula.1; do
    [[ -s $prefix/$file ]] || fail "$prefix/$file is missing or empty"
done
compgen -G "$prefix/share/aula/targets/*.target" >/dev/null ||
    fail "no compiled targets under $prefix/share/aula/targets"

desktop=$prefix/share/applications/aula.desktop
for line in '[Desktop Entry]' 'Type=Application' 'Exec=aula' 'Icon=aula'; do
    grep -qxF "$line" "$desktop" || fail "$desktop has no line \"$line\""
done
grep -qE '^Categories=(.*;)?Education;' "$desktop" || fail "$desktop is not in the Education category"

# A PNG's signature, then IHDR's width and height (bytes 16 to 23, big-endian).
icon=$prefix/share/icons/hicolor/256x256/apps/aula.png
header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
[[ ${header:0:16} == 89504e470d0a1a0a ]] || fail "$icon is not a PNG"
[[ ${header:32:16} == 0000010000000100 ]] || fail "$icon is not 256x256 (IHDR ${header:32:16})"

man=$prefix/share/man/man1/aula.1
for option in assets check-scenes describe-types scenario transcript seconds backend size \
    screenshots report-first-frame registration-host ca-file camera targets calibration quiet \
    help version; do
    grep -qF -- "\\-\\-${option//-/\\-}" "$man" || fail "$man does not mention --$option"
done

version=$("$app" --version) || fail "$app --version failed"
[[ $version =~ ^aula\ [0-9]+(\.[0-9]+)+\ \(.+\)$ ]] || fail "--version printed \"$version\""

tour=$source/tests/scenarios/tour.scenario
(cd / && "$app" --scenario "$tour" --backend headless --quiet) ||
    fail "the installed app failed the tour from /"

# Without its assets the app names every place it looked and how to point it at them.
mv "$prefix/share/aula" "$prefix/share/aula.away"
set +e
message=$(cd / && "$app" --scenario "$tour" --backend headless --quiet 2>&1)
code=$?
set -e
[[ $code -eq 2 ]] || fail "without assets the app exited $code, not 2: $message"
[[ $message == *"looked in:"*"$prefix/share/aula (share/aula beside the installed binary)"* ]] ||
    fail "without assets the message does not name $prefix/share/aula: $message"
[[ $message == *"--assets DIR"* ]] || fail "without assets the message does not name --assets: $message"

# --assets still reaches a folder elsewhere.
(cd / && "$app" --assets "$prefix/share/aula.away" --check-scenes >/dev/null) ||
    fail "--assets $prefix/share/aula.away --check-scenes failed"

echo "install test: $prefix holds a working aula"
