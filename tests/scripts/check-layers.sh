#!/usr/bin/env bash
# scripts/check-layers passes on the sources as they are, and refuses each
# violation planted in a copy of them, naming the file, the line and the
# link that is missing.
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The sources the script reads: the CMake files and the C++ files.
mkdir "$work/clean"
(cd "$source_dir" && find . \( -path './.*' -o -path './build*' \) -prune -o -type f \
    \( -name CMakeLists.txt -o -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 cp --parents -t "$work/clean")

check() { python3 "$source_dir/scripts/check-layers" "$1"; }

failed=0
if ! out="$(check "$work/clean" 2>&1)"; then
  echo "FAIL: the sources as they are were refused:"
  echo "$out"
  failed=1
fi

# Each case: a name, what to do in the copy, and what the refusal must say.
plant_qt_in_db() { echo '#include <QWidget>' >>db/field.cpp; }
plant_upward_include() { echo '#include "print/Prnproc.h"' >>data/history.cpp; }
plant_library_unlinked() { echo '#include <cups/cups.h>' >>print/sHtml.cpp; }
plant_link_removed() { sed -i 's/ varorer_printer / /' print/CMakeLists.txt; }
plant_private_link_used_above() { echo '#include <libpq-fe.h>' >>data/schema.cpp; }
plant_orphan_file() { echo 'int orphan();' >env/orphan.cpp; }
cases=(
  "plant_qt_in_db|db/field.cpp:[0-9]*: includes <QWidget> of Qt6::Widgets, which varorer_db does not link"
  "plant_upward_include|data/history.cpp:[0-9]*: includes \"print/Prnproc.h\" of varorer_print, which varorer_data does not link"
  "plant_library_unlinked|print/sHtml.cpp:[0-9]*: includes <cups/cups.h> of Cups::Cups, which varorer_print does not link"
  "plant_link_removed|print/Prnproc.cpp:[0-9]*: includes \"platform/printer/printer.h\" of varorer_printer, which varorer_print does not link"
  "plant_private_link_used_above|data/schema.cpp:[0-9]*: includes <libpq-fe.h> of PkgConfig::LIBPQ, which varorer_data does not link"
  "plant_orphan_file|env/orphan.cpp: no target builds this file"
)
for entry in "${cases[@]}"; do
  plant="${entry%%|*}"
  expected="${entry#*|}"
  rm -rf "$work/case"
  cp -r "$work/clean" "$work/case"
  (cd "$work/case" && "$plant")
  if out="$(check "$work/case" 2>&1)"; then
    echo "FAIL: $plant: passed"
    failed=1
  elif ! grep -q -- "$expected" <<<"$out"; then
    echo "FAIL: $plant: refused without naming the violation:"
    echo "$out"
    failed=1
  else
    echo "ok: $plant refused"
  fi
done
exit "$failed"
