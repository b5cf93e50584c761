#!/usr/bin/env bash
# Brings every catalogue in po/ up to date with the texts of the sources: new texts come in
# untranslated, texts that are gone are dropped. Translate what is new, then build; the test
# translations_complete says what is still missing.
# Usage: po/update_translations.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target lumo_translations > /dev/null
template=$build/po/lumoshelf.pot
while read -r language; do
  [[ -n "$language" ]] || continue
  catalogue=po/$language.po
  if [[ -f "$catalogue" ]]; then
    msgmerge --quiet --update --backup=none --no-fuzzy-matching "$catalogue" "$template"
    msgattrib --no-obsolete --output-file="$catalogue" "$catalogue"
  else
    msginit --no-translator --locale="$language" --input="$template" --output-file="$catalogue"
  fi
  echo "$catalogue: $(LC_ALL=C msgfmt --statistics --output-file=/dev/null "$catalogue" 2>&1)"
done < po/LINGUAS
