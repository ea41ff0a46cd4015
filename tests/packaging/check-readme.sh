#!/usr/bin/env bash
# Runs the README's lines that build the Debian package, in a copy of the
# sources as a fresh clone has them (no build folder), and checks that they
# give a package apt would install.
#   check-readme.sh SOURCE_DIR
set -euo pipefail
source="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check-readme: $*" >&2; exit 1; }

# The files git knows, committed or not, as a clone of the work would have them.
mkdir "$work/clone"
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf -) | tar -C "$work/clone" -xf -
[ ! -e "$work/clone/build" ] || fail "the copy holds a build folder"

# The shell block after "A Debian package", its indentation taken off.
awk '/A Debian package/ {found=1} found && /^ *```sh/ {inside=1; next}
     inside && /^ *```/ {exit} inside {sub(/^  /, ""); print}' "$source/README.md" >"$work/lines.sh"
[ -s "$work/lines.sh" ] || fail "the README has no packaging lines"
grep -q 'cpack -G DEB' "$work/lines.sh" || fail "the packaging lines make no package"
# Installing is only simulated: the test machine keeps what it has.
sed -i 's/^sudo apt-get install /apt-get install --simulate -q /' "$work/lines.sh"
echo "check-readme: running"; sed 's/^/  /' "$work/lines.sh"
(cd "$work/clone" && bash -euo pipefail "$work/lines.sh") >"$work/run.log" 2>&1 ||
  { tail -n 40 "$work/run.log" >&2; fail "the README's packaging lines fail in a fresh clone"; }
grep -q '^Inst varorer ' "$work/run.log" || { tail -n 20 "$work/run.log" >&2; fail "apt-get would not install the package"; }
echo "check-readme: the README's packaging lines give $(cd "$work/clone" && ls */varorer_*.deb)"
