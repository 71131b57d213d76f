#!/bin/bash
# Times markwell-batch beside libvips and ImageMagick for every result type, on all cores:
# JPEG → JPEG q80, PNG → PNG, TIFF (Deflate) → TIFF (Deflate) and JPEG → WebP q80, the
# stamp at the bottom right with a 20-pixel margin.
#   bench/formats.sh [OUTDIR=/tmp/markwell-bench] [ROUNDS=3]
# Environment (all optional):
#   CORPORA="photo small scale"   photo: COUNT photos of 4000 × 3000; small: COUNT of
#                                 1024 × 768; scale: one 100-megapixel PNG → PNG and one
#                                 20000 × 20000 JPEG → JPEG (markwell and libvips only)
#   FORMATS="jpeg png tiff webp"  the result types timed on photo and small
#   TOOLS="markwell vips im"      the tools timed
#   COUNT=6                       images taken from each of the kit's sets
#   KIT=path                      the benchmark kit (make-corpus.sh); by default the shared
#                                 one beside this checkout
#   MARKWELL_BUILD_DIR=path       the build to use and refresh (default: build)
# The PNG and TIFF sources are the kit's JPEGs converted once with libvips and kept under
# OUTDIR/formats/corpus. One untimed round warms the cache and checks every tool's
# results; then ROUNDS timed rounds run every case and tool in turn, so drift on a busy
# machine hits them alike. Each tool uses both cores: markwell-batch with --jobs 0,
# libvips and ImageMagick one process a file under xargs -P2. The exact commands are in
# OUTDIR/formats/cmds, the raw times ('wall user sys maxRSS-KB') in OUTDIR/formats/raw.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
out=${1:-/tmp/markwell-bench}
rounds=${2:-3}
kit=${KIT:-$top/../shared/bench}
corpora=${CORPORA:-photo small scale}
formats=${FORMATS:-jpeg png tiff webp}
tools=${TOOLS:-markwell vips im}
count=${COUNT:-6}
[ -f "$kit/make-corpus.sh" ] || { echo "no benchmark kit at $kit (set KIT=...)" >&2; exit 1; }

. "$top/tools/packages.sh"
# The kit draws its stamp in Helvetica, which ImageMagick finds among the URW fonts.
# shellcheck disable=SC2086 # one word a package
sh "$top/tools/install-missing.sh" $build_packages imagemagick gsfonts libvips-tools time

build=${MARKWELL_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target markwell-batch markwell_resources >/dev/null
batch=$build/bin/markwell-batch

# ImageMagick by its real path: a wrapper earlier in PATH would add its own start-up.
convert=/usr/bin/convert
bash "$kit/make-corpus.sh" "$out" "$count" "$count" >/dev/null
stamp=$out/stamp.png
stampWidth=$(vipsheader -f width "$stamp")
stampHeight=$(vipsheader -f height "$stamp")
work=$out/formats
corpus=$work/corpus
rm -rf "$work/cmds" "$work/lists" "$work/raw" "$work/out"
mkdir -p "$corpus" "$work/cmds" "$work/lists" "$work/raw" "$work/out"

# A clean configuration to start from, so that a startup.config beside the build (saved
# by the window) adds no effects; the options set everything that is measured.
python3 "$here/write-config.py" "$work/plain.config" "$stamp" "$work/out"

make_once() { # target command... (the command writes NAME.part.EXT, renamed to the target
               # NAME.EXT when it is complete)
    local target=$1; shift
    [ -s "$target" ] && return 0
    "$@"
    mv "${target%.*}.part.${target##*.}" "$target"
}

# Sources: the kit's JPEGs, and PNGs (libpng's adaptive filters, as most PNGs are made)
# and Deflate TIFFs (horizontal predictor) converted from them once.
sources() { # set format -> one path a line
    local set=$1 format=$2 jpeg name
    case $set-$format in
        scale-png) echo "$corpus/scale/photo-100mp.png"; return ;;
        scale-jpeg) echo "$corpus/scale/photo-20000x20000.jpg"; return ;;
    esac
    for jpeg in $(ls "$out/$set"/*.jpg | head -n "$count"); do
        name=$(basename "$jpeg" .jpg)
        case $format in
            jpeg|webp) echo "$jpeg" ;;
            png) echo "$corpus/$set-png/$name.png" ;;
            tiff) echo "$corpus/$set-tiff/$name.tif" ;;
        esac
    done
}
for set in $corpora; do
    [ "$set" = scale ] && continue
    mkdir -p "$corpus/$set-png" "$corpus/$set-tiff"
    for jpeg in $(sources "$set" jpeg); do
        name=$(basename "$jpeg" .jpg)
        make_once "$corpus/$set-png/$name.png" \
            sh -c 'vips copy "$0" "$1[filter=all]"' "$jpeg" "$corpus/$set-png/$name.part.png"
        make_once "$corpus/$set-tiff/$name.tif" \
            sh -c 'vips copy "$0" "$1[compression=deflate]"' "$jpeg" "$corpus/$set-tiff/$name.part.tif"
    done
done
case " $corpora " in *" scale "*)
    mkdir -p "$corpus/scale"
    first=$(sources photo jpeg | head -n1)
    # The sources and results of this set take about 0.5 GB of disk. (The check's crop of
    # the 20000 × 20000 JPEG takes 1.2 GB of memory: libvips decodes it whole.)
    avail=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
    [ "$avail" -gt 2000000 ] || { echo "less than 2 GB free under $work" >&2; exit 1; }
    # 11547 × 8660 (100 megapixels) and 20000 × 20000, scaled up from the first photo;
    # the JPEG at q90 with 4:2:0 chroma like the kit's (libvips would make it 4:4:4 at q90).
    make_once "$corpus/scale/photo-100mp.png" \
        vips resize "$first" "$corpus/scale/photo-100mp.part.png[filter=all]" 2.886749 --vscale 2.886667
    make_once "$corpus/scale/photo-20000x20000.jpg" \
        vips resize "$first" "$corpus/scale/photo-20000x20000.part.jpg[Q=90,subsample-mode=on]" 5 --vscale 6.6666667
    ;;
esac

# The cases: set:source-format:result-format.
cases=""
for set in $corpora; do
    if [ "$set" = scale ]; then cases="$cases scale:png:png scale:jpeg:jpeg"; continue; fi
    for format in $formats; do
        case $format in
            webp) cases="$cases $set:jpeg:webp" ;;
            *) cases="$cases $set:$format:$format" ;;
        esac
    done
done
case_tools() { # set
    if [ "$1" = scale ]; then
        # Debian's ImageMagick policy refuses a side of more than 16K pixels, and caps its
        # memory at 256 MiB: the 100-megapixel PNG goes through a pixel cache on disk, minutes.
        for tool in $tools; do [ "$tool" = im ] || echo "$tool"; done
    else
        echo "$tools"
    fi
}
extension() { case $1 in jpeg) echo jpg ;; tiff) echo tif ;; *) echo "$1" ;; esac; }
label() {
    case $1 in
        jpeg:jpeg) echo "JPEG → JPEG q80" ;;
        png:png) echo "PNG → PNG" ;;
        tiff:tiff) echo "TIFF (Deflate) → TIFF (Deflate)" ;;
        jpeg:webp) echo "JPEG → WebP q80" ;;
    esac
}

# Writes cmds/CASE-TOOL.sh, the exact command timed (runnable alone or under hyperfine),
# with its argument lines in lists/ (sizes read here, outside the timing).
write_command() { # set source result tool
    local set=$1 from=$2 to=$3 tool=$4 id=$1-$2-$3-$4 ext dest list save="" megapixels=""
    ext=$(extension "$to")
    dest=$work/out/$id
    list=$work/lists/$id
    mkdir -p "$dest"
    sources "$set" "$from" > "$work/lists/$set-$from"
    case $tool in
        markwell)
            [ "$set" = scale ] && megapixels="--max-megapixels 500"
            local format=original
            [ "$to" = webp ] && format=webp
            printf '%s -j 0 -c %s --stamp %s --corner bottom-right --offset 20,20 -o %s --existing overwrite --format %s --quality 80 --no-lossless %s -q --files-from %s\n' \
                "$batch" "$work/plain.config" "$stamp" "$dest" "$format" "$megapixels" "$work/lists/$set-$from" ;;
        vips)
            case $to in
                jpeg|webp) save="[Q=80]" ;;
                tiff) save="[compression=deflate]" ;;
            esac
            while read -r file; do
                local width height name
                width=$(vipsheader -f width "$file"); height=$(vipsheader -f height "$file")
                name=$(basename "${file%.*}").$ext
                echo "composite2 $file $stamp $dest/$name$save over --x $((width - stampWidth - 20)) --y $((height - stampHeight - 20))"
            done < "$work/lists/$set-$from" > "$list"
            echo "xargs -P2 -L1 vips < $list" ;;
        im)
            case $to in
                jpeg|webp) save="-quality 80" ;;
                tiff) save="-compress zip" ;;
            esac
            while read -r file; do
                echo "$file $stamp -gravity southeast -geometry +20+20 -composite $save $dest/$(basename "${file%.*}").$ext"
            done < "$work/lists/$set-$from" > "$list"
            echo "xargs -P2 -L1 $convert < $list" ;;
    esac > "$work/cmds/$id.sh"
}

run_case() { # id: empties its results folder, then runs its command
    rm -rf "$work/out/$1"; mkdir -p "$work/out/$1"
    bash "$work/cmds/$1.sh" > /dev/null 2>> "$work/raw/$1.err"
}

# The check: one result per source, the first result of the source's size and different
# from its source in the stamp's box at the bottom right; results with an alpha channel
# the source has not are named.
check_case() { # set source result tool
    local id=$1-$2-$3-$4 dest=$work/out/$1-$2-$3-$4 first result got expected width height note=ok
    expected=$(wc -l < "$work/lists/$1-$2")
    got=$(find "$dest" -type f | wc -l)
    [ "$got" = "$expected" ] || note="only $got/$expected results"
    first=$(head -n1 "$work/lists/$1-$2")
    result=$(find "$dest" -type f -name "*$(basename "${first%.*}").*" | head -n1)
    if [ -n "$result" ]; then
        width=$(vipsheader -f width "$first"); height=$(vipsheader -f height "$first")
        if [ "$(vipsheader -f width "$result")x$(vipsheader -f height "$result")" != "${width}x$height" ]; then
            note="$note, size differs"
        else
            local left=$((width - stampWidth - 20)) top=$((height - stampHeight - 20)) diff
            vips crop "$first" "$work/raw/box-source.png" $left $top "$stampWidth" "$stampHeight"
            vips crop "$result" "$work/raw/box-result.png" $left $top "$stampWidth" "$stampHeight"
            diff=$("$convert" "$work/raw/box-source.png" "$work/raw/box-result.png" -alpha off \
                -compose difference -composite -colorspace gray -format '%[fx:mean]' info:)
            awk -v d="$diff" 'BEGIN { exit !(d < 0.05) }' && note="$note, no stamp at the bottom right"
        fi
        [ "$(vipsheader -f bands "$result")" = "$(vipsheader -f bands "$first")" ] ||
            note="$note, $(vipsheader -f bands "$result") bands"
    fi
    echo "$note" > "$work/raw/$id.check"
}

ids=""
for case in $cases; do
    IFS=: read -r set from to <<< "$case"
    for tool in $(case_tools "$set"); do
        write_command "$set" "$from" "$to" "$tool"
        ids="$ids $set-$from-$to-$tool"
    done
done

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$top" describe --always --dirty)," \
    "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the start" >&2
for id in $ids; do
    run_case "$id" || echo "WARN: $id failed, see $work/raw/$id.err" >&2
done
for case in $cases; do
    IFS=: read -r set from to <<< "$case"
    for tool in $(case_tools "$set"); do check_case "$set" "$from" "$to" "$tool"; done
done
echo "warm-up round done and checked" >&2
for round in $(seq 1 "$rounds"); do
    for id in $ids; do
        rm -rf "$work/out/$id"; mkdir -p "$work/out/$id"
        /usr/bin/time -f '%e %U %S %M' -o "$work/raw/$id.t$round" \
            bash "$work/cmds/$id.sh" > /dev/null 2>> "$work/raw/$id.err" || echo "WARN: $id failed in round $round" >&2
    done
    echo "round $round/$rounds done, load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
done

median() { sort -g | awk '{v[NR]=$1} END{i=int((NR+1)/2); print (NR%2)?v[i]:(v[i]+v[i+1])/2}'; }
timings() { for round in $(seq 1 "$rounds"); do tail -n1 "$work/raw/$1.t$round"; done; }
for set in $corpora; do
    printf '\n%s: %s, medians of %d rounds\n' "$set" "$(case $set in
        photo) echo "$count photos of 4000 × 3000" ;;
        small) echo "$count images of 1024 × 768" ;;
        scale) echo "one picture of 11547 × 8660 (PNG), one of 20000 × 20000 (JPEG)" ;;
    esac)" "$rounds"
    printf '| path | tool | s/image | cpu-s/image | max RSS MB | output MB | check |\n'
    printf '|---|---|---|---|---|---|---|\n'
    for case in $cases; do
        IFS=: read -r caseSet from to <<< "$case"
        [ "$caseSet" = "$set" ] || continue
        for tool in $(case_tools "$set"); do
            id=$set-$from-$to-$tool
            wall=$(timings "$id" | awk '{ print $1 }' | median)
            cpu=$(timings "$id" | awk '{ print $2 + $3 }' | median)
            rss=$(timings "$id" | awk '$4 > m { m = $4 } END { print m }')
            bytes=$(find "$work/out/$id" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
            awk -v p="$(label "$from:$to")" -v t="$tool" -v w="$wall" -v c="$cpu" -v m="$rss" -v b="$bytes" \
                -v n="$(wc -l < "$work/lists/$set-$from")" -v k="$(cat "$work/raw/$id.check")" \
                'BEGIN { printf "| %s | %s | %.3f | %.3f | %.0f | %.1f | %s |\n", p, t, w / n, c / n, m / 1024, b / 1e6, k }'
        done
    done
done
