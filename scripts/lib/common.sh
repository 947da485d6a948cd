# Shared by the scripts (sourced, from the repository root): quiet build steps whose output goes to a log,
# the sanitizer build of the test suite, and a quiet CTest run with progress and a summary.

# Colours and bold only on a terminal, never into a file or a pipe.
if [ -t 1 ] && [ -z "${NO_COLOR:-}" ]; then
  bold=$'\033[1m' red=$'\033[31m' green=$'\033[32m' reset=$'\033[0m'
else
  bold='' red='' green='' reset=''
fi

# The sanitizer build that scripts/test and scripts/stress-tests run.
test_build_dir=${ZARN_TEST_BUILD_DIR:-build/test}
test_cmake_options=(-DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE=ON -DZARN_BUILD_TESTS=ON)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

seconds_since() { echo $((SECONDS - $1)); }

# step <log file> <title> <command>...: runs the command with its output in the log file and says how it
# went in one line; on failure shows the end of the log and its path, and returns the command's status.
step() {
  local log=$1 title=$2 start=$SECONDS status=0
  shift 2
  mkdir -p "$(dirname "$log")"
  printf '%s ... ' "$title"
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    printf '%sdone%s (%s s)\n' "$green" "$reset" "$(seconds_since "$start")"
    return 0
  fi
  printf '%sfailed%s (exit code %s)\n' "$red" "$reset" "$status"
  echo "--- last lines of $log:"
  tail -n 30 "$log"
  echo "--- full log: $log"
  return "$status"
}

# run_ctest <build folder> <log folder> [ctest arguments]...: runs the suite on every core. Shows one line of
# progress (kept up to date on a terminal, every tenth of the suite elsewhere) and the name of each test that
# fails as it fails; then the full output of the failing tests and a summary. The whole CTest output goes to
# <log folder>/ctest.log and every test's own output to <log folder>/ctest-junit.xml. With ctest_progress=false
# only failures and the summary show. Sets ctest_failed (the failing tests' names, one a line) and
# ctest_seconds, and returns CTest's exit status.
run_ctest() {
  local build=$1 logs=$2 start=$SECONDS
  shift 2
  mkdir -p "$logs"
  local log=$logs/ctest.log total
  total=$(ctest --test-dir "$build" -N "$@" | sed -n 's/^Total Tests: //p')
  local done=0 failed=0 line status show_progress=${ctest_progress:-true}
  local next_mark=$(((total + 9) / 10))
  : >"$log"
  ctest_failed=''
  set +e
  ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --output-junit "$(realpath "$logs")/ctest-junit.xml" "$@" 2>&1 |
    tee -a "$log" | {
    local result_line='^ *([0-9]+)/[0-9]+ Test +#[0-9]+: ([^ ]+) (.*) +[0-9.]+ sec$' result
    while IFS= read -r line; do
      # Result lines: "  12/356 Test  #40: Suite.Name ......   Passed    0.05 sec" (or "....***Failed", ...)
      [[ $line =~ $result_line ]] || continue
      done=${BASH_REMATCH[1]}
      result=${BASH_REMATCH[3]##*.}
      result=${result//\*/}
      result=${result#"${result%%[! ]*}"}
      result=${result%"${result##*[! ]}"}
      case $result in
        Passed | Skipped | 'Not Run (Disabled)') ;;
        *)
          failed=$((failed + 1))
          [ -t 1 ] && printf '\r\033[K'
          printf '  %sFAILED%s %s (%s)\n' "$red" "$reset" "${BASH_REMATCH[2]}" "$result"
          ;;
      esac
      if ! $show_progress; then
        :
      elif [ -t 1 ]; then
        printf '\r\033[K  %s/%s tests run, %s failed' "$done" "$total" "$failed"
      elif [ "$done" -ge "$next_mark" ]; then
        printf '  %s/%s tests run, %s failed\n' "$done" "$total" "$failed"
        next_mark=$((done + (total + 9) / 10))
      fi
    done
    if $show_progress && [ -t 1 ]; then printf '\r\033[K'; fi
  }
  status=${PIPESTATUS[0]}
  set -e
  ctest_failed=$(sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' "$log")
  local failures=0 passed skipped
  [ -n "$ctest_failed" ] && failures=$(printf '%s\n' "$ctest_failed" | wc -l)
  passed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#.* Passed +[0-9.]+ sec$' "$log" || true)
  skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#.*\*\*\*Skipped +[0-9.]+ sec$' "$log" || true)
  if [ "$failures" -gt 0 ]; then
    echo
    echo "${bold}Output of the failing tests:${reset}"
    failing_output "$log"
    echo
  fi
  ctest_seconds=$(seconds_since "$start")
  local summary="$total tests: $passed passed, $failures failed"
  [ "$skipped" -gt 0 ] && summary+=", $skipped skipped"
  summary+=" ($ctest_seconds s)"
  if [ "$status" -eq 0 ]; then
    echo "${green}${summary}${reset}"
  else
    if [ "$failures" -eq 0 ]; then
      echo "CTest failed; the end of its log:"
      tail -n 20 "$log"
    fi
    echo "${red}${summary}${reset}"
  fi
  if $show_progress || [ "$status" -ne 0 ]; then
    echo "Full log: $log (every test's output: $logs/ctest-junit.xml)"
  fi
  return "$status"
}

# failing_output <ctest log>: the blocks that --output-on-failure wrote after each failing test's result line.
failing_output() {
  awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      show = ($0 !~ / Passed +[0-9.]+ sec$/); blanks = 0
      if (show) print "\n" $0
      next
    }
    /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ { show = 0 }
    !show { next }
    /^$/ { blanks++; next }
    { while (blanks > 0) { print ""; blanks-- } print }
  ' "$1"
}
