#!/bin/sh
# The README's recipe for a large job: the list of images split over processes by GNU
# parallel gives the very files one run gives.
set -eu
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir -p photos/a photos/b one many
for i in 1 2 3 4 5 6 7 8; do
    convert -size 64x48 "plasma:fractal" -seed "$i" "photos/a/p$i.jpg"
    convert -size 40x30 "gradient:red-blue" "photos/b/g$i.png"
done
convert -size 12x8 xc:none -fill white -draw "rectangle 0,0 11,7" stamp.png
"$bin/markwell-batch" --stamp stamp.png --corner bottom-right --offset 4,4 --format png --existing overwrite \
    --save-config job.config

find photos -type f -print0 > list
"$bin/markwell-batch" -c job.config -o one -q --files-from list -0

# As in the README: NUL-separated names, 5 to a job, 3 jobs at a time.
parallel --will-cite --pipe --recend '\0' -N 5 -j 3 \
    "$bin/markwell-batch" -c job.config -o many -q --files-from - -0 < list

[ "$(ls one | wc -l)" -eq 16 ]
for result in one/*; do
    cmp "$result" "many/${result#one/}"
done
[ "$(ls many | wc -l)" -eq 16 ]
echo "1 passed, 0 failed"
