#!/usr/bin/env bash
# Runs every libFuzzer binary of a build (NAME_fuzz) at once, one core each,
# for SECONDS: `fuzz/run_fuzzers.sh BUILD [SECONDS]` (make fuzz calls it).
# Each harness keeps its corpus in BUILD/fuzz-corpus/NAME, seeded from
# tests/fuzz/NAME and the inputs listed below, and writes what it finds
# (crash-*, leak-*, timeout-*, slow-unit-*) to BUILD/fuzz-findings/NAME/, its
# log beside them. An input over a second counts as a hang. Exit status 1
# when any harness stopped on a finding.
set -u
build=${1:?usage: run_fuzzers.sh BUILD [SECONDS]}
seconds=${2:-60}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
testdata=$source_dir/../shared/testdata
build=$(cd "$build" && pwd) || exit 2
# Sheets name their files relative to the repository root, as the fixtures do.
cd "$source_dir" || exit 2

# Extra seed inputs of a harness, besides tests/fuzz/NAME.
seeds_of() {
  case $1 in
    text_form) echo "$source_dir/show/show.mgs $source_dir/show/sound.mgs $source_dir/tests/fixtures" ;;
    xm_load) echo "$testdata/xm" ;;
    picture_file) echo "$source_dir/tests/fixtures/bark.png" ;;
    mesh_file) echo "$source_dir/tests/fixtures/crystal.x" ;;
  esac
}

shopt -s nullglob
pids=()
names=()
for binary in "$build"/*_fuzz; do
  name=$(basename "$binary" _fuzz)
  corpus=$build/fuzz-corpus/$name
  findings=$build/fuzz-findings/$name
  mkdir -p "$corpus" "$findings"
  # libFuzzer takes folders: the seed files are copied into one.
  seeds=$build/fuzz-seeds/$name
  rm -rf "$seeds" && mkdir -p "$seeds"
  for s in "$source_dir/tests/fuzz/$name" $(seeds_of "$name"); do
    if [ -d "$s" ]; then find "$s" -maxdepth 1 -type f -exec cp {} "$seeds/" \; ; elif [ -f "$s" ]; then cp "$s" "$seeds/"; fi
  done
  "$binary" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=4096 -max_len=65536 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "$seeds" \
    >"$findings/log.txt" 2>&1 &
  pids+=($!)
  names+=("$name")
  echo "fuzzing $name for ${seconds}s (log: $findings/log.txt)"
done
if [ ${#pids[@]} -eq 0 ]; then
  echo "no *_fuzz binaries in $build (configure with clang and -DMG_FUZZ=ON)" >&2
  exit 2
fi

status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${names[$i]}: clean"
  else
    echo "${names[$i]}: FINDING, see $build/fuzz-findings/${names[$i]}/"
    status=1
  fi
done
exit $status
