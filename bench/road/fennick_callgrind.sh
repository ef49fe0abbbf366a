#!/usr/bin/env bash
# Fennick's instructions over a whole road: `brackenford migrate` of a PST
# file with the real engines, Fennick alone under callgrind. The engines are
# started from the folder of the brackenford program, so a copy of it sits
# in OUT/bin beside links to the others and a `fennick` that runs the real
# one under valgrind. Prints the total and the top of the profile.
#
#   build-rel/bin/pstgen --synthetic 1000 --seed 1 /tmp/s1000.pst
#   bench/road/fennick_callgrind.sh build-rel /tmp/s1000.pst /tmp/fennick-profile
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 BUILD_DIR PST OUT" >&2; exit 2; }
build=$(realpath "$1")
pst=$(realpath "$2")
out=$(realpath -m "$3")
rm -rf "$out"
mkdir -p "$out/bin"
cp "$build/bin/brackenford" "$out/bin/"
for engine in cressing tallowby brackenford-guard; do ln -s "$build/bin/$engine" "$out/bin/$engine"; done
cat >"$out/bin/fennick" <<WRAPPER
#!/bin/sh
exec valgrind --tool=callgrind --callgrind-out-file=$out/callgrind.out.%p $build/bin/fennick "\$@" 2>>$out/valgrind.log
WRAPPER
chmod +x "$out/bin/fennick"
export BRACKENFORD_MACHINE=$out/machine TZ=UTC LC_ALL=C.UTF-8
"$build/bin/brackenford" machine init --codepage 1252 >/dev/null
"$out/bin/brackenford" migrate --quiet --timeout 600 --pst "$pst" --out "$out/db" --report "$out/report.json"
callgrind_annotate "$out"/callgrind.out.* | sed -n '/PROGRAM TOTALS/,+25p'
