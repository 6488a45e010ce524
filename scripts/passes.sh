# The passes that `./test --thorough` adds to the quick one, each a function `pass_NAME` that takes
# the options for ctest. Sourced by ./test after scripts/setup.sh. Each builds in its preset's own
# directory under build/, and is quick to repeat when nothing changed.

PASSES=(address thread tidy libcxx fuzz)
# How long each fuzz target runs, in seconds.
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

# The number of jobs that the options for ctest ask for, or one for each processor.
jobs_of() {
  local jobs
  jobs=$(nproc)
  while (($#)); do
    case $1 in
      -j | --parallel) jobs=${2:-$jobs} && shift ;;
      -j* | --parallel=*) jobs=${1#-j} && jobs=${jobs#--parallel=} ;;
    esac
    shift
  done
  echo "$jobs"
}

configure() {
  [[ -f build/$1/build.ninja ]] || cmake --preset "$1" --log-level=WARNING >/dev/null
}

# The whole suite, built with the sanitizers of that preset.
sanitized_suite() {
  local preset=$1
  shift
  configure "$preset"
  cmake --build "build/$preset"
  ctest --test-dir "build/$preset" --parallel "$(nproc)" --output-on-failure --no-tests=error "$@"
}

pass_address() { sanitized_suite address "$@"; }
pass_thread() { sanitized_suite thread "$@"; }

pass_tidy() {
  configure clang
  run-clang-tidy-19 -p build/clang -j "$(jobs_of "$@")" -quiet "^$PWD/(src|tests)/.*\.cc$" |
    { grep -v '^[0-9]* warnings\? generated\.$' || true; }
}

# The system's C++ libraries are built against libstdc++, so nothing that uses them links with
# libc++: this pass compiles the static libraries of src/, and links nothing.
pass_libcxx() {
  configure libcxx
  cmake --build build/libcxx --target app shell_gtk
}

pass_fuzz() {
  local name names jobs symbolizer scratch=/dev/shm
  jobs=$(jobs_of "$@")
  # The targets that unpack archives write files for every input: in memory they run 25 times faster.
  [[ -w $scratch ]] || scratch=${TMPDIR:-/tmp}
  # The runtime finds no symbolizer here by itself, and would report bare addresses.
  symbolizer=$(command -v llvm-symbolizer-19 llvm-symbolizer || true)
  symbolizer=${symbolizer%%$'\n'*}
  [[ -z $symbolizer ]] || export ASAN_SYMBOLIZER_PATH=$symbolizer
  configure fuzz
  cmake --build build/fuzz --target fuzzers
  rm -rf build/fuzz/seeds
  node tests/fuzz/seeds.js build/fuzz/seeds
  mkdir -p build/fuzz/findings
  names=(build/fuzz/seeds/*)
  names=("${names[@]##*/}")
  for name in "${names[@]}"; do
    mkdir -p "build/fuzz/corpus/$name"
    echo "build/fuzz/tests/fuzz/fuzz_$name -max_total_time=$FUZZ_SECONDS -timeout=20" \
      "-rss_limit_mb=4096 -artifact_prefix=build/fuzz/findings/$name- -print_final_stats=1" \
      "build/fuzz/corpus/$name build/fuzz/seeds/$name > build/fuzz/$name.log 2>&1" \
      "|| { tail -n 40 build/fuzz/$name.log; exit 255; }"
  done | TMPDIR=$scratch xargs -d '\n' -P "$jobs" -I{} bash -c {}
  for name in "${names[@]}"; do
    echo "fuzz_$name: $(grep -o 'stat::number_of_executed_units: [0-9]*' "build/fuzz/$name.log" |
      grep -o '[0-9]*$') runs"
  done
}

# run_passes NAME... -- CTEST OPTION... Runs every pass, even after one has failed, then prints each
# one's result and time, and fails if any failed.
run_passes() {
  local names=() name started status results=() failed=0
  while [[ $1 != -- ]]; do names+=("$1") && shift; done
  shift
  for name in "${names[@]}"; do
    started=$SECONDS
    echo "== pass $name"
    # In a subshell of its own, so that its first failing command ends it and only it. errexit is
    # set again inside, because bash drops it in the condition of an if.
    set +e
    (set -e && "pass_$name" "$@")
    status=$?
    set -e
    ((status == 0)) || failed=1
    results+=("$(printf '%-10s %-8s %5d s' "$name" "$( ((status == 0)) && echo passed || echo FAILED)" \
      $((SECONDS - started)))")
    echo "== pass $name took $((SECONDS - started)) s"
  done
  printf '\n%-10s %-8s %7s\n' pass result time
  printf '%s\n' "${results[@]}"
  return "$failed"
}
