#!/usr/bin/env bash
# A source file a CMake list names that is not there stops the
# configuration, naming the file: a test file renamed without its list
# does not drop its tests unseen. The sources are configured in a copy, as
# they are and with one test file renamed.
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/src"
(cd "$source_dir" && find . \( -path './.*' -o -path './build*' \) -prune -o -type f -print0 |
  xargs -0 cp --parents -t "$work/src")
configure() {
  cmake -S "$work/src" -B "$work/build-$1" -G Ninja -DVARORER_TESTS=ON >"$work/$1.log" 2>&1
}

failed=0
if ! configure whole; then
  echo "FAIL: the sources as they are do not configure:"
  cat "$work/whole.log"
  failed=1
fi

mv "$work/src/tests/env/test_names.cpp" "$work/src/tests/env/test_renamed.cpp"
if configure renamed; then
  echo "FAIL: configured with tests/env/test_names.cpp missing"
  failed=1
elif ! grep -q "missing source files" "$work/renamed.log" ||
  ! grep -q "$work/src/tests/env/test_names.cpp" "$work/renamed.log"; then
  echo "FAIL: the configuration stopped without naming the missing file:"
  cat "$work/renamed.log"
  failed=1
else
  echo "ok: a missing source stops the configuration"
fi
exit "$failed"
