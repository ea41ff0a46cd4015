#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks what a fresh
# machine gets from it: the files, the control fields, dependencies that
# resolve, a metainfo file the software centres accept and manual pages that
# format without warnings.
#   check-deb.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check-deb: $*" >&2; exit 1; }

appstreamcli validate --no-net --pedantic "$build/app/no.tarvenor.varorer.metainfo.xml" ||
  fail "the metainfo file does not validate"
grep -q "<release version=\"$version\"" "$build/app/no.tarvenor.varorer.metainfo.xml" ||
  fail "the metainfo file does not name the release $version"

for page in "$build/app/varorer.1.gz" "$build/tools/varorer-db.1.gz"; do
  [ -f "$page" ] || fail "missing $page"
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/varorer_"$version"_*.deb)
[ -f "${debs[0]}" ] || fail "no package varorer_${version}_*.deb"
deb="${debs[0]}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = varorer ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
[ -n "$(field Description | sed -n 2p)" ] || fail "no extended Description"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/varorer /usr/bin/varorer-db \
  /usr/share/applications/varorer.desktop \
  /usr/share/icons/hicolor/scalable/apps/varorer.svg \
  /usr/share/icons/hicolor/48x48/apps/varorer.png \
  /usr/share/metainfo/no.tarvenor.varorer.metainfo.xml \
  /usr/share/man/man1/varorer.1.gz /usr/share/man/man1/varorer-db.1.gz; do
  grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
# Nothing of the build or the tests goes along.
if grep -E '/test_|\.a$|/include/' "$work/contents"; then fail "the package carries build files"; fi

# Each dependency names a real Debian package; the libraries come from
# dpkg-shlibdeps, what is loaded or started at run time from the packaging.
depends="$(field Depends)"
echo "Depends: $depends"
# The package names, one a line, without versions and alternatives' bars.
tr ',|' '\n\n' <<<"$depends" | sed -E 's/^ *([^ (]+).*/\1/' | grep -v '^$' >"$work/depends"
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
  libsqlite3-0 libpq5 libcurl4 libsodium23 libxlsxwriter4 fonts-liberation2 xdg-utils qt6-translations-l10n; do
  grep -qxF "$needed" "$work/depends" || fail "Depends lacks $needed"
done
while read -r name; do
  apt-cache show --no-all-versions "$name" >/dev/null 2>&1 ||
    dpkg-query -W "$name" >/dev/null 2>&1 || fail "no Debian package $name"
done <"$work/depends"
# apt resolves the dependencies as it would for `apt-get install ./varorer_*.deb`.
apt-get install --simulate -q "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get cannot install the package"; }
grep -q '^Inst varorer ' "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt-get would not install varorer"; }

# The unpacked programs start: the tool answers its help.
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/varorer-db" --help >/dev/null || fail "varorer-db --help failed"
# The program starts on a first run, builds its folders and settings, and
# ends cleanly when it is told to.
mkdir -p "$work/home"
status=0
(cd "$work/home" && env -u WINDIR APPDATA="$work/home" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  QT_QPA_PLATFORM=offscreen timeout --preserve-status -s TERM 4 "$work/root/usr/bin/varorer" \
  >"$work/run.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || { cat "$work/run.log" >&2; fail "varorer ended with $status"; }
[ -f "$work/home/Tarvenor/etc/TARVENOR.INI" ] || fail "varorer wrote no settings file"
echo "check-deb: $(basename "$deb") is complete"
