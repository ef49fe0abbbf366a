#!/usr/bin/env bash
# What the importer made of a set of files, for comparing two builds byte
# for byte: migrates the sample mailbox (with and without --plain-body), a
# small synthetic file and the Outlook fixtures of ../shared/fixtures (those
# present) with the build's `brackenford migrate`, and writes into OUT the
# `nsfdump --json` of each database and a listing of its attachments as
# stored (name, size, method, SHA3 of the stored bytes). The exporter writes
# embedded messages (".msg") anew each run, with other bytes: their hashes
# are left out.
#
#   bench/road/import_outputs.sh BUILD_DIR OUT
#   diff -r OUT_BEFORE OUT_AFTER
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR OUT" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(realpath "$1")/bin
out=$(realpath -m "$2")
fixtures=$root/../shared/fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export BRACKENFORD_MACHINE=$work/machine
# Dates print in the zone of the run: one zone for both builds.
export TZ=UTC LC_ALL=C.UTF-8
"$bin/brackenford" machine init --codepage 1252 >/dev/null

"$bin/pstgen" "$root/sample/mailbox.json" "$work/sample.pst"
"$bin/pstgen" --synthetic 300 --seed 7 "$work/synthetic.pst" >/dev/null

# name|the arguments of migrate
runs=(
  "sample|--pst $work/sample.pst"
  "sample-plain|--pst $work/sample.pst --plain-body"
  "synthetic|--pst $work/synthetic.pst"
)
for f in outlook-sample outlook-top-folder outlook-ansi-japanese; do
  if [ -f "$fixtures/$f.pst" ]; then runs+=("$f|--pst $fixtures/$f.pst"); fi
done
if [ -f "$fixtures/outlook-ansi-japanese.pst" ]; then
  runs+=("outlook-ansi-japanese-932|--pst $fixtures/outlook-ansi-japanese.pst --codepage 932")
fi

for run in "${runs[@]}"; do
  name=${run%%|*}
  status=0
  # shellcheck disable=SC2086
  "$bin/brackenford" migrate --quiet ${run#*|} --out "$work/out" --name "$name" >/dev/null 2>&1 || status=$?
  echo "$status" >"$out/$name.status"
  "$bin/nsfdump" --json "$work/out/$name.nsf" | awk '
    /^ *"name": ".*\.[Mm][Ss][Gg]",$/ { msg = 1 }
    msg && /^ *"sha256": / { sub(/"sha256": .*/, "\"sha256\": \"(a .msg)\""); msg = 0 }
    { print }' >"$out/$name.json"
  sqlite3 "$work/out/$name.nsf" "SELECT note_id, id, name, size, method,
      CASE WHEN lower(name) LIKE '%.msg' THEN '(a .msg)' ELSE hex(sha3(data)) END
      FROM attachments ORDER BY note_id, id" >"$out/$name.attachments"
  echo "$name: exit $status, $(wc -c <"$out/$name.json") bytes of dump, $(wc -l <"$out/$name.attachments") attachments"
done
