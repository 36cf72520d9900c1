#!/bin/bash
# Runs parvello-find beside the duplicate finders fdupes, jdupes, rdfind, rmlint and
# duff on generated trees, checks that all of them find the same groups, and prints
# the median wall time of each with its ratio to parvello-find, and each one's peak
# resident size on every tree.
#
# Usage: bench/compare-peers.sh [--runs N] [--trees LIST] [--no-big] [--build-dir DIR]
#                               [--find PROGRAM] [--cores N] [--keep DIR] [--cold]
#                               [--limit SECONDS]
#   --runs N         timed runs per tool and tree, after one warm-up run (default 5)
#   --trees LIST     comma-separated, from: small,mib,big,photos,scattered,lastbyte,
#                    versions,identical,flat,mix (default: small,mib,big,photos)
#   --cores N        run every tool under taskset on the first N cores this script
#                    may run on
#   --keep DIR       make each tree in DIR, or take it from there when an earlier run
#                    made it, and leave it there
#   --cold           empty the page cache before every timed run (as root); one run
#                    per tool unless --runs says otherwise
#   --limit SECONDS  a peer slower than this on its first run of a tree is stopped
#                    there and not timed on that tree (default 120)
#   --no-big         leave out the four 1 GiB files (same as PARVELLO_BENCH_NO_BIG=1)
#   --build-dir DIR  where parvello-find is built in Release (default: build-bench)
#   --find PROGRAM   measure this parvello-find instead of building one
#
# The trees, made one at a time in a folder under $TMPDIR and removed after use:
#   small   200,000 files of 100 B - 64 KiB in 5,000 folders; 20% are copies of
#           another file; 100 are empty
#   mib     3,000 files of exactly 1 MiB: 2,900 different ones and 50 identical pairs
#   big     four 1 GiB files forming two pairs
#   photos  20,000 files of 100 KB - 5 MB (JPEG sizes); 25% are copies
#   scattered  3,100 files of 1 MiB, all one content but for two bytes at random
#           places in each; every second file is a copy of the one before
#   lastbyte   3,000 files of 1 MiB that differ only in their last byte, in pairs
#   versions   40 versions of one 64 MiB file, a few bytes apart; every fifth is a
#           copy of the one before
#   identical  200,000 identical files of 16 KiB in 2,000 folders
#   flat    1,000,000 files of 32 B in one folder, in 500,000 pairs
#   mix     a smaller one of each: 20,000 small files, 500 scattered, 2 x 256 MiB
# Sizes are log-uniform; every other file holds its own random bytes.
#
# Making the comparison fair: every tool gets the tree's absolute path, recurses,
# follows no symbolic link, takes hidden files and skips empty files. parvello-find
# always groups empty files, so a group of empty files is dropped from every tool's
# answer before the comparison. The trees hold no symbolic links and no hard links
# (parvello-find, like rdfind, takes a hard-linked file once; fdupes and jdupes treat
# hard links as distinct files that are not copies). rdfind, rmlint and duff decide
# by hashes alone; fdupes, jdupes and parvello-find confirm byte for byte. Each tool
# writes its answer where it normally does: standard output, rdfind's results file,
# rmlint's CSV file.
#
# Needs: perl (always on Debian), and, installed with apt-get when missing (as root):
# the four peers, hyperfine (else a loop takes the medians) and GNU time.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=5
trees=small,mib,big,photos
build_dir=$repo/build-bench
no_big=${PARVELLO_BENCH_NO_BIG:-0}
parvello=
cores=
keep=
cold=0
runs_given=0
limit=120

while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; runs_given=1; shift 2 ;;
    --trees) trees=$2; shift 2 ;;
    --no-big) no_big=1; shift ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --find) parvello=$(realpath "$2"); shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --keep) keep=$(mkdir -p "$2" && realpath "$2"); shift 2 ;;
    --cold) cold=1; shift ;;
    --limit) limit=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare-peers.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
if [ "$no_big" = 1 ]; then
  trees=$(printf '%s\n' "$trees" | tr ',' '\n' | { grep -vx big || true; } | paste -sd, -)
fi

say() { printf '== %s\n' "$*" >&2; }

install_missing() {
  local missing=() p
  for p in fdupes jdupes rdfind rmlint duff hyperfine; do
    command -v "$p" >/dev/null || missing+=("$p")
  done
  [ -x /usr/bin/time ] || missing+=(time)
  [ ${#missing[@]} -eq 0 ] && return
  if [ "$(id -u)" -ne 0 ]; then
    echo "compare-peers.sh: missing ${missing[*]}; run as root to install them" >&2
    exit 1
  fi
  say "installing ${missing[*]}"
  apt-get update -qq
  # hyperfine is optional: without it a plain loop measures.
  apt-get install -y -qq "${missing[@]}" >/dev/null ||
    apt-get install -y -qq "${missing[@]/hyperfine/}" >/dev/null
}

build_parvello() {
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
      -DPARVELLO_BUILD_UI=OFF -DPARVELLO_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$build_dir" -j4 --target parvello-find >/dev/null
  parvello=$build_dir/cli/parvello-find
}

# Writes one tree: perl generator KIND ROOT; prints the bytes written.
# shellcheck disable=SC2016  # a perl program, not shell
generate='
use strict; use warnings; use File::Path qw(make_path);
my ($kind, $root) = @ARGV;
srand(20261220);
my $P = 64 << 20; my $W = 8 << 20;
open(my $r, "<:raw", "/dev/urandom") or die "urandom: $!";
read($r, my $pool, $P) == $P or die "urandom: short read";
close $r;
$pool .= substr($pool, 0, $W);  # one write may run up to $W bytes past any offset
my $total = 0;
# A file holds the pool, repeated, from an offset on; content c starts at c*4099,
# which is distinct for every c below 2^26 since 4099 is odd.
sub put {
  my ($path, $c, $size) = @_;
  open(my $f, ">:raw", $path) or die "$path: $!";
  my $off = ($c * 4099) % $P;
  $total += $size;
  while ($size > 0) {
    my $n = $size < $W ? $size : $W;
    my $w = syswrite($f, $pool, $n, $off);
    die "$path: $!" unless defined $w && $w == $n;
    $size -= $n; $off = ($off + $n) % $P;
  }
  close($f) or die "$path: $!";
}
sub logu { my ($lo, $hi) = @_; int(exp(log($lo) + rand() * (log($hi) - log($lo)))) }
# put, then the bytes at the offsets of @patches (offset, byte pairs) changed.
sub putp {
  my ($path, $c, $size, @patches) = @_;
  put($path, $c, $size);
  open(my $f, "+<:raw", $path) or die "$path: $!";
  while (my ($at, $byte) = splice(@patches, 0, 2)) {
    sysseek($f, $at, 0) or die "$path: $!";
    syswrite($f, chr($byte), 1) == 1 or die "$path: $!";
  }
  close($f) or die "$path: $!";
}
# Files of one content but for `$n` random bytes each, a copy after each one.
sub near_copies {
  my ($dir, $count, $size, $n) = @_;
  make_path($dir);
  my @patches;
  for my $k (0 .. $count - 1) {
    @patches = map { (int(rand($size)), int(rand(256))) } 1 .. $n if $k % 2 == 0;
    putp(sprintf("%s/v%05d.bin", $dir, $k), 0, $size, @patches);
  }
}
sub small_files {
  my ($root, $nf, $nd) = @_;
  my @dirs = map { sprintf("%s/d%03d", $root, $_) } 0 .. $nd - 1;
  make_path(@dirs);
  for my $k (0 .. $nf - 1) {
    my $c = $k % 5 == 4 ? $k - 1 : $k;
    put(sprintf("%s/f%d.dat", $dirs[$k % $nd], $k), $c, 100 + ($c * 7919) % 65436);
  }
}
if ($kind eq "small") {
  my ($nf, $nempty, $ncopy) = (200000, 100, 40000);
  my $nd = 5000;
  my $distinct = $nf - $ncopy - $nempty;
  my @dirs = map { sprintf("%s/d%03d/s%02d", $root, $_ / 50, $_ % 50) } 0 .. $nd - 1;
  make_path(@dirs);
  my @size = map { logu(100, 65536) } 0 .. $distinct - 1;
  for my $k (0 .. $nf - 1) {
    my $d = $dirs[$k % $nd];
    if ($k < $distinct) { put("$d/f$k.dat", $k, $size[$k]) }
    elsif ($k < $distinct + $ncopy) { my $s = int(rand($distinct)); put("$d/copy$k.dat", $s, $size[$s]) }
    else { put("$d/empty$k", 0, 0) }
  }
} elsif ($kind eq "mib") {
  my @dirs = map { sprintf("%s/set%02d", $root, $_) } 0 .. 29;
  make_path(@dirs);
  for my $k (0 .. 2999) {
    my $c = $k < 2950 ? $k : ($k - 2950) * 59;
    put(sprintf("%s/file%04d.bin", $dirs[$k % 30], $k), $c, 1 << 20);
  }
} elsif ($kind eq "big") {
  make_path("$root/one", "$root/two");
  put("$root/one/a.img", 0, 1 << 30); put("$root/one/b.img", 1, 1 << 30);
  put("$root/two/a copy.img", 0, 1 << 30); put("$root/two/b copy.img", 1, 1 << 30);
} elsif ($kind eq "photos") {
  my ($norig, $ncopy) = (15000, 5000);
  my @dirs = map { sprintf("%d/%02d", 2010 + int($_ / 12), 1 + $_ % 12) } 0 .. 179;
  make_path(map { ("$root/Photos/$_", "$root/Backup/$_") } @dirs);
  my @size = map { logu(100000, 5000000) } 0 .. $norig - 1;
  put(sprintf("%s/Photos/%s/IMG_%05d.JPG", $root, $dirs[$_ % 180], $_), $_, $size[$_]) for 0 .. $norig - 1;
  for my $k (0 .. $ncopy - 1) {
    my $s = int(rand($norig));
    put(sprintf("%s/Backup/%s/IMG_%05d copy %d.JPG", $root, $dirs[$s % 180], $s, $k), $s, $size[$s]);
  }
} elsif ($kind eq "scattered") {
  near_copies("$root/versions", 3100, 1 << 20, 2);
} elsif ($kind eq "lastbyte") {
  make_path("$root/a", "$root/b");
  putp(sprintf("%s/%s/f%04d.bin", $root, ($_ % 2 ? "b" : "a"), $_), 0, 1 << 20,
       (1 << 20) - 1, int($_ / 2) % 256, (1 << 20) - 2, int($_ / 512)) for 0 .. 2999;
} elsif ($kind eq "versions") {
  make_path("$root/images");
  my @patches;
  for my $k (0 .. 39) {
    @patches = map { (int(rand(64 << 20)), int(rand(256))) } 1 .. 4 if $k % 5 != 4;
    putp(sprintf("%s/images/disk-v%02d.img", $root, $k), 0, 64 << 20, @patches);
  }
} elsif ($kind eq "identical") {
  my @dirs = map { sprintf("%s/d%04d", $root, $_) } 0 .. 1999;
  make_path(@dirs);
  put(sprintf("%s/copy%06d.dat", $dirs[$_ % 2000], $_), 7, 16384) for 0 .. 199999;
} elsif ($kind eq "flat") {
  make_path("$root/all");
  put(sprintf("%s/all/f%07d", $root, $_), int($_ / 2), 32) for 0 .. 999999;
} elsif ($kind eq "mix") {
  small_files("$root/small", 20000, 200);
  near_copies("$root/scattered", 500, 1 << 20, 2);
  make_path("$root/big");
  put("$root/big/one.img", 3, 256 << 20); put("$root/big/one copy.img", 3, 256 << 20);
} else { die "unknown tree $kind" }
print "$total\n";
'

# Bytes a tree takes on disk, a little rounded up.
tree_bytes() {
  case $1 in
    small) echo $((2300 * 1000 * 1000)) ;;
    mib) echo $((3200 * 1000 * 1000)) ;;
    big) echo $((4400 * 1000 * 1000)) ;;
    photos) echo $((26 * 1000 * 1000 * 1000)) ;;
    scattered) echo $((3400 * 1000 * 1000)) ;;
    lastbyte) echo $((3200 * 1000 * 1000)) ;;
    versions) echo $((2800 * 1000 * 1000)) ;;
    identical) echo $((3400 * 1000 * 1000)) ;;
    flat) echo $((4300 * 1000 * 1000)) ;;
    mix) echo $((2000 * 1000 * 1000)) ;;
  esac
}

tree_title() {
  case $1 in
    small) echo "200k small" ;;
    mib) echo "3000 x 1MiB" ;;
    big) echo "4 x 1GiB" ;;
    photos) echo "20k photos" ;;
    scattered) echo "3100 near 1MiB" ;;
    lastbyte) echo "3000 last byte" ;;
    versions) echo "40 x 64MiB vers." ;;
    identical) echo "200k identical" ;;
    flat) echo "1M in 1 folder" ;;
    mix) echo "mix" ;;
  esac
}

# The first N processors of those this script may run on, as a taskset list.
first_cpus() {
  awk -v n="$1" '/^Cpus_allowed_list/ {
      k = split($2, parts, ",")
      for (i = 1; i <= k && got < n; i++) {
        m = split(parts[i], ends, "-"); last = m > 1 ? ends[2] : ends[1]
        for (c = ends[1]; c <= last && got < n; c++) { list = list (got++ ? "," : "") c }
      }
      print list }' /proc/self/status
}

# The peers and parvello-find on tree $1, as command lines without shell syntax;
# with --cores, each under taskset.
tool_command() {
  local tree=$2
  [ -n "$cores" ] && printf 'taskset -c %s ' "$(first_cpus "$cores")"
  case $1 in
    parvello-find) echo "$parvello $tree" ;;
    fdupes) echo "fdupes -r -n -q $tree" ;;
    jdupes) echo "jdupes -r -q $tree" ;;
    rdfind) echo "rdfind -ignoreempty true -followsymlinks false -removeidentinode true -outputname $work/rdfind.txt $tree" ;;
    rmlint) echo "rmlint -T df -r -F -L -o csv:$work/rmlint.csv $tree" ;;
    duff) echo "duff -r -a -z -P -f %i $tree" ;;
  esac
}
tools=(parvello-find fdupes jdupes rdfind rmlint duff)

# stdin: KEY<TAB>PATH lines. stdout: one line per group of two or more, its paths
# sorted and joined by TAB, the lines sorted; groups of empty files are dropped.
join_groups() {
  local line
  LC_ALL=C sort -t "$(printf '\t')" -k1,1 -k2 |
    awk -F '\t' '
      { p = substr($0, length($1) + 2) }
      $1 != key { if (n > 1) printf "\n"; key = $1; first = p; n = 1; next }
      { if (n == 1) printf "%s", first; printf "\t%s", p; n++ }
      END { if (n > 1) printf "\n" }' |
    LC_ALL=C sort |
    while IFS= read -r line; do
      if [ -s "${line%%$'\t'*}" ]; then printf '%s\n' "$line"; fi
    done
}

# The answer of tool $1, found in $work, as groups (see join_groups).
normalise() {
  local separator
  separator=$(printf '%*s' 106 '' | tr ' ' -)
  case $1 in
    parvello-find)
      awk -v sep="$separator" 'BEGIN { g = 1 } $0 == sep { g++; next } { print g "\t" $0 }' "$work/out.txt" ;;
    fdupes|jdupes)
      awk 'BEGIN { g = 1 } $0 == "" { g++; next } { print g "\t" $0 }' "$work/out.txt" ;;
    duff)  # the group's number on a line before it
      awk '/^[0-9]+$/ { g = $0; next } { print g "\t" $0 }' "$work/out.txt" ;;
    rdfind)  # duptype id depth size device inode priority name; copies carry -id
      awk '/^#/ { next }
        { id = $2 < 0 ? -$2 : $2; p = $0; for (i = 0; i < 7; i++) sub(/^[^ ]+ /, "", p); print id "\t" p }' \
        "$work/rdfind.txt" ;;
    rmlint)  # type,path,size,checksum with the path quoted
      awk '/^duplicate_file,/ {
          p = substr($0, 16); match(p, /,[0-9]+,[0-9a-f]+$/)
          key = substr(p, RSTART + 1); p = substr(p, 1, RSTART - 1)
          if (p ~ /^".*"$/) { p = substr(p, 2, length(p) - 2); gsub(/""/, "\"", p) }
          print key "\t" p }' "$work/rmlint.csv" ;;
  esac | join_groups
}

run_tool() {  # tool tree [runner...]: runs the tool's command line, after the runner if given
  local -a words
  read -r -a words <<<"$(tool_command "$1" "$2")"
  shift 2
  "$@" "${words[@]}"
}

run_once() {  # tool tree: leaves the tool's answer in $work; false when stopped at the limit
  local rc=0
  run_tool "$1" "$2" timeout "$limit" >"$work/out.txt" 2>/dev/null || rc=$?
  [ "$rc" -ne 124 ]
}

median_loop() {  # tool tree: prints the median wall time in seconds, after a warm-up run
  local i t0 t1 times=()
  [ "$cold" = 1 ] || run_tool "$1" "$2" >/dev/null 2>&1
  for ((i = 0; i < runs; i++)); do
    [ "$cold" = 1 ] && drop_caches
    t0=$(date +%s%N); run_tool "$1" "$2" >/dev/null 2>&1; t1=$(date +%s%N)
    times+=("$(( t1 - t0 ))")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f\n", m / 1e9 }'
}

declare -A seconds agree rss slow

# Makes tree $1 at $2 unless --keep holds it already; false when the disk is too small.
make_tree() {
  local tree=$1 root=$2 need avail
  [ -e "$root.complete" ] && return 0
  rm -rf "$root"
  need=$(tree_bytes "$tree")
  avail=$(( $(df -Pk "$(dirname "$root")" | awk 'NR == 2 { print $4 }') * 1024 ))
  if [ "$avail" -lt $(( need + need / 10 )) ]; then
    say "skipping $tree: it needs $((need / 1000000)) MB, $((avail / 1000000)) MB free"
    return 1
  fi
  say "$tree: generating"
  mkdir "$root"
  perl -e "$generate" "$tree" "$root" >/dev/null
  sync
  [ -n "$keep" ] && : >"$root.complete"
  return 0
}

drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }

measure_tree() {
  local tree=$1 root=${keep:-$work}/$1 tool
  make_tree "$tree" "$root" || return 0
  if [ "$cold" = 1 ]; then
    drop_caches
  elif [ "$(tree_bytes "$tree")" -lt $(( $(awk '/MemAvailable/ { print $2 }' /proc/meminfo) * 1024 / 2 )) ]; then
    find "$root" -type f -exec cat {} + >/dev/null
  fi  # else the warm-up runs bring what each tool reads into the cache

  # Not held to --limit, which is the peers': its answer is what they are judged by.
  run_tool parvello-find "$root" >"$work/out.txt" 2>/dev/null ||
    say "$tree: parvello-find ended with status $?"
  normalise parvello-find >"$work/parvello-find.groups"
  say "$tree: parvello-find finds $(wc -l <"$work/parvello-find.groups") groups of $(tr '\t' '\n' <"$work/parvello-find.groups" | wc -l) files"
  local timed=(parvello-find)
  for tool in "${tools[@]:1}"; do
    if ! run_once "$tool" "$root"; then
      slow[$tool,$tree]=1
      say "$tree: $tool stopped after $limit s"
      continue
    fi
    timed+=("$tool")
    normalise "$tool" >"$work/$tool.groups"
    if cmp -s "$work/parvello-find.groups" "$work/$tool.groups"; then
      agree[$tool,$tree]=yes
    else
      agree[$tool,$tree]="NO: $(comm -23 "$work/parvello-find.groups" "$work/$tool.groups" | wc -l) groups only ours, $(comm -13 "$work/parvello-find.groups" "$work/$tool.groups" | wc -l) only theirs"
    fi
    say "$tree: $tool agrees: ${agree[$tool,$tree]}"
  done

  say "$tree: timing"
  if command -v hyperfine >/dev/null; then
    local args=()
    for tool in "${timed[@]}"; do
      args+=(-n "$tool" "$(tool_command "$tool" "$root")")
    done
    # Its warnings about outliers would break up the progress lines; shown only on failure.
    local warm=(--warmup 1)
    [ "$cold" = 1 ] && warm=(--prepare "sh -c 'sync; echo 3 >/proc/sys/vm/drop_caches'")
    if ! hyperfine -N --style none "${warm[@]}" --runs "$runs" --export-csv "$work/times.csv" \
      "${args[@]}" >/dev/null 2>"$work/hyperfine.txt"; then
      cat "$work/hyperfine.txt" >&2
      exit 1
    fi
    while IFS=, read -r tool _ _ median _; do
      seconds[$tool,$tree]=$(printf '%.3f' "$median")
    done < <(tail -n +2 "$work/times.csv")
  else
    for tool in "${timed[@]}"; do
      seconds[$tool,$tree]=$(median_loop "$tool" "$root")
    done
  fi

  for tool in "${timed[@]}"; do
    run_tool "$tool" "$root" /usr/bin/time -v -o "$work/time.txt" >/dev/null 2>&1
    rss[$tool,$tree]=$(awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1024 }' "$work/time.txt")
    say "$tree: $tool ${seconds[$tool,$tree]} s, ${rss[$tool,$tree]} MB"
  done
  [ -n "$keep" ] || rm -rf "$root"
}

# One row per tool, one cell per tree: cell TOOL TREE prints it.
print_rows() {
  local tool tree cell
  for tool in "${tools[@]}"; do
    printf '%-14s' "$tool"
    for tree in "${list[@]}"; do printf ' %-22s' "$(cell "$tool" "$tree")"; done
    printf '\n'
  done
}

print_table() {
  local tool tree cell
  local -a list
  IFS=, read -r -a list <<<"$trees"
  header() {
    printf '\n%-14s' "$1"
    for tree in "${list[@]}"; do printf ' %-22s' "$(tree_title "$tree")"; done
    printf '\n'
  }
  header "wall time"
  cell() {
    [ -n "${slow[$1,$2]:-}" ] && { echo "> $limit s"; return; }
    [ -n "${seconds[$1,$2]:-}" ] || { echo -; return; }
    awk -v t="${seconds[$1,$2]}" -v p="${seconds[parvello-find,$2]}" \
      'BEGIN { printf "%.3f s (x%.2f)", t, (p > 0 ? t / p : 0) }'
  }
  print_rows
  printf '%-14s' "fastest peer"
  for tree in "${list[@]}"; do
    cell=-
    if [ -n "${seconds[parvello-find,$tree]:-}" ]; then
      cell=$(for tool in "${tools[@]:1}"; do
        if [ -n "${seconds[$tool,$tree]:-}" ]; then printf '%s %s\n' "${seconds[$tool,$tree]}" "$tool"; fi
      done |
        sort -n | head -1 | awk -v p="${seconds[parvello-find,$tree]}" \
          '{ printf "%s (x%.2f)", $2, (p > 0 ? $1 / p : 0) }')
    fi
    printf ' %-22s' "$cell"
  done
  printf '\n\n(x: time divided by the time of parvello-find; medians of %s runs, page cache %s, %s cores)\n' \
    "$runs" "$([ "$cold" = 1 ] && echo "emptied before each run" || echo warm)" "${cores:-$(nproc)}"
  header "peak RSS"
  cell() { [ -n "${rss[$1,$2]:-}" ] && echo "${rss[$1,$2]} MB" || echo -; }
  print_rows
  for tool in "${tools[@]:1}"; do
    for tree in "${list[@]}"; do
      [ -n "${agree[$tool,$tree]:-}" ] && [ "${agree[$tool,$tree]}" != yes ] &&
        printf 'groups differ: %s on %s: %s\n' "$tool" "$(tree_title "$tree")" "${agree[$tool,$tree]}"
    done
  done
  return 0
}

if [ "$cold" = 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "compare-peers.sh: --cold empties the page cache, as root" >&2; exit 1; }
  [ "$runs_given" = 1 ] || runs=1
fi
install_missing
[ -n "$parvello" ] || build_parvello
work=$(mktemp -d "${TMPDIR:-/tmp}/parvello-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
IFS=, read -r -a tree_list <<<"$trees"
for tree in "${tree_list[@]}"; do
  case $tree in
    small|mib|big|photos|scattered|lastbyte|versions|identical|flat|mix) measure_tree "$tree" ;;
    *) echo "compare-peers.sh: unknown tree $tree" >&2; exit 2 ;;
  esac
done
print_table
