#!/usr/bin/env bash
# Fails when a language's catalogue is not complete against the texts of the sources: a text
# without a translation, a translation marked fuzzy, an entry whose text is gone from the sources,
# placeholders that differ from the English text, or a catalogue that LINGUAS does not name. The
# translated desktop entry and AppStream data must validate and hold every language.
# Usage: check_translations.sh TEMPLATE.pot PO_FOLDER DESKTOP_ENTRY METAINFO
set -euo pipefail
template=$1 folder=$2 desktop_entry=$3 metainfo=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
complain() {
  echo "$1" >&2
  failed=1
}

mapfile -t languages < "$folder/LINGUAS"
for file in "$folder"/*.po; do
  language=$(basename "$file" .po)
  printf '%s\n' "${languages[@]}" | grep -qx "$language" ||
    complain "$file: the language $language is missing from LINGUAS"
done

for language in "${languages[@]}"; do
  catalogue=$folder/$language.po
  [[ -f "$catalogue" ]] || { complain "LINGUAS names $language, but $catalogue is missing"; continue; }
  msgfmt --check --output-file=/dev/null "$catalogue" 2>"$work/errors" ||
    complain "$catalogue: $(cat "$work/errors")"
  merged=$work/$language.po
  msgmerge --quiet --no-fuzzy-matching --output-file="$merged" "$catalogue" "$template"
  statistics=$(LC_ALL=C msgfmt --statistics --output-file=/dev/null "$merged" 2>&1)
  obsolete=$(msgattrib --only-obsolete --clear-obsolete "$merged" |
    LC_ALL=C msgfmt --statistics --output-file=/dev/null - 2>&1)
  if [[ "$statistics" =~ (fuzzy|untranslated) || ! "$obsolete" =~ ^0\  ]]; then
    complain "$catalogue is not complete: $statistics; obsolete: $obsolete"
    echo "Run po/update_translations.sh and translate these:" >&2
    msgattrib --untranslated --no-location "$merged" | grep -A1 '^msgid ' | head -40 >&2 || true
    msgattrib --only-fuzzy --no-location "$merged" | grep -A1 '^msgid ' | head -40 >&2 || true
    msgattrib --only-obsolete "$merged" | grep '^#~ msgid ' | head -40 >&2 || true
  fi
done

desktop-file-validate "$desktop_entry"
appstreamcli validate --no-net --pedantic "$metainfo" > "$work/appstream" ||
  complain "$metainfo: $(cat "$work/appstream")"
for language in "${languages[@]}"; do
  grep -q "^Comment\[$language\]=" "$desktop_entry" ||
    complain "$desktop_entry: no comment in $language"
  grep -q "xml:lang=\"$language\"" "$metainfo" || complain "$metainfo: no texts in $language"
done

[[ $failed -eq 0 ]] && echo "Every catalogue is complete: ${languages[*]}"
exit $failed
