# One ctest test per GoogleTest suite of a test program.
#
# Read by ctest (the include file qv_discover_suites() writes for each
# program): when the program is newer than its list of suites, this lists
# its tests (--gtest_list_tests) and writes one add_test() a suite into
# its suites file, running `<program> --gtest_filter=<suite>.*`.
#
# A sanitized program pays its start (mapping and binding every shared
# library, the sanitizer's own set-up) for each process: one process a suite
# instead of one a test case runs the same cases with the same checks, a few
# hundred starts instead of a couple of thousand. The cases of a suite run in
# the order of their source, as the program runs them when started by hand.
# Suites named in PER_CASE (QV_SUITES_PER_CASE in cmake/Quorvina.cmake) run
# one process a case instead.
#
# With QV_TEST_SEED set in ctest's environment (test.sh sets it, and prints
# it) the program instead runs whole, once, every suite but the per-case
# ones in one process, suites and cases shuffled with that seed
# (`<program> --gtest_shuffle --gtest_random_seed=SEED`), as PREFIX"all".
# That run sees what a process a suite hides: a case that leaves state
# behind for the next, in any suite, and a suite that only passes after
# another; and it starts each program once. The same seed gives the same
# order again. A program of more than 80 cases runs as that many shares of
# 80 (gtest's shards, PREFIX"all.K"), each a shuffled mix of its suites.

# The gtest summary of a suite whose every case called GTEST_SKIP and none
# failed: the "SKIPPED" list is the last thing printed (a failure list would
# follow it starting with '['). ctest reports a test matching this as
# skipped whatever its exit code, so it must not match when a case failed.
set(_qv_suite_skip_regex
"\\[  PASSED  \\] 0 tests\\.
\\[  SKIPPED \\] [0-9]+ tests?, listed below:
(\\[  SKIPPED \\] [^
]*
)*([^[]|$)")

function(_qv_suites_quote out value)
  # A bracket argument that cannot be closed by the value itself.
  set(eq "=")
  while(value MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${value}]${eq}]" PARENT_SCOPE)
endfunction()

# Appends to `script_var` the lines that add the test `name` (quoted): the
# program `exe` with `args` in the folder `dir`, skipped when its output
# matches `skip`, with `extra` and the caller's `props` as further
# properties. `exe`, `dir` and `props` are the caller's.
function(_qv_suites_add script_var name args skip extra)
  string(APPEND ${script_var}
    "add_test(${name} ${exe} ${args})\n"
    "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir}${extra}"
    " SKIP_REGULAR_EXPRESSION ${skip}${props})\n")
  set(${script_var} "${${script_var}}" PARENT_SCOPE)
endfunction()

# qv_write_suites(TARGET name EXECUTABLE path WORKING_DIR dir OUTPUT file PREFIX text
#                 TIMEOUT seconds DISCOVERY_TIMEOUT seconds [PROPERTIES key value...])
# Each test is named PREFIX<suite>. The names must differ from every other
# test's: two suites of one name in two programs (there are) would otherwise
# be two ctest tests of one name, and set_tests_properties() on one sets the
# other's working directory and labels too.
function(qv_write_suites)
  cmake_parse_arguments(QV "" "EXECUTABLE;WORKING_DIR;OUTPUT;TIMEOUT;DISCOVERY_TIMEOUT;TARGET;PREFIX"
                        "PROPERTIES;PER_CASE" ${ARGN})
  execute_process(
    COMMAND "${QV_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${QV_WORKING_DIR}"
    TIMEOUT ${QV_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_err
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    # No list to keep: a test that runs the listing again fails visibly, and
    # the next ctest run tries afresh.
    message(WARNING "${QV_TARGET}: --gtest_list_tests failed (${result}):\n${listing}${listing_err}")
    file(REMOVE "${QV_OUTPUT}")
    add_test(${QV_TARGET}_LIST_FAILED "${QV_EXECUTABLE}" --gtest_list_tests)
    set_tests_properties(${QV_TARGET}_LIST_FAILED PROPERTIES WORKING_DIRECTORY "${QV_WORKING_DIR}")
    return()
  endif()

  # Suites in order, and for each whether any case runs without
  # --gtest_also_run_disabled_tests.
  set(suites)
  set(suite "")
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(runs_${suite} FALSE)
      set(cases_${suite} 0)
    elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
      set(name "${CMAKE_MATCH_1}")
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
      list(APPEND names_${suite} "${name}")
      if(NOT suite MATCHES "^DISABLED_" AND NOT name MATCHES "^DISABLED_")
        set(runs_${suite} TRUE)
      endif()
    endif()
  endforeach()

  set(script "# Written by cmake/QvSuites.cmake from ${QV_EXECUTABLE} --gtest_list_tests\n")
  set(props)
  foreach(p IN LISTS QV_PROPERTIES)
    _qv_suites_quote(q "${p}")
    string(APPEND props " ${q}")
  endforeach()
  _qv_suites_quote(skip "${_qv_suite_skip_regex}")
  _qv_suites_quote(exe "${QV_EXECUTABLE}")
  _qv_suites_quote(dir "${QV_WORKING_DIR}")
  _qv_suites_quote(one_skip "\\[  SKIPPED \\]")
  # Everything but the per-case suites runs whole when a seed is given.
  # Suites without cases run nowhere.
  set(suite_runs)
  set(case_runs)
  set(whole_excluded)
  set(whole_runs FALSE)
  set(whole_cases 0)
  foreach(suite IN LISTS suites)
    list(FIND QV_PER_CASE "${QV_PREFIX}${suite}" per_case)
    if(per_case GREATER -1)
      list(APPEND whole_excluded "${suite}.*")
      if(cases_${suite} GREATER 0)
        list(APPEND case_runs "${suite}")
      endif()
    else()
      if(cases_${suite} GREATER 0)
        list(APPEND suite_runs "${suite}")
      endif()
      math(EXPR whole_cases "${whole_cases} + ${cases_${suite}}")
      if(runs_${suite})
        set(whole_runs TRUE)
      endif()
    endif()
  endforeach()
  string(APPEND script "if(\"\$ENV{QV_TEST_SEED}\" STREQUAL \"\")\n")
  foreach(suite IN LISTS suite_runs)
    _qv_suites_quote(name "${QV_PREFIX}${suite}")
    _qv_suites_quote(filter "--gtest_filter=${suite}.*")
    _qv_suites_add(script "${name}" "${filter}" "${skip}" " TIMEOUT ${QV_TIMEOUT}")
    if(NOT runs_${suite})
      string(APPEND script "set_tests_properties(${name} PROPERTIES DISABLED TRUE)\n")
    endif()
  endforeach()
  if(whole_runs)
    string(APPEND script "else()\n")
    _qv_suites_quote(name "${QV_PREFIX}all")
    set(filter "--gtest_filter=*")
    if(whole_excluded)
      list(JOIN whole_excluded ":" excluded)
      set(filter "--gtest_filter=-${excluded}")
    endif()
    _qv_suites_quote(filter "${filter}")
    # A program of many cases runs as a few processes, each a shuffled share
    # of all its suites (gtest's shards), so that the largest program does
    # not hold a two-core machine's run on one core for most of its time.
    set(cases_per_shard 80)
    math(EXPR shards "(${whole_cases} + ${cases_per_shard} - 1) / ${cases_per_shard}")
    if(shards LESS 1)
      set(shards 1)
    endif()
    math(EXPR last_shard "${shards} - 1")
    foreach(shard RANGE ${last_shard})
      if(shards EQUAL 1)
        set(name_text "${QV_PREFIX}all")
      else()
        set(name_text "${QV_PREFIX}all.${shard}")
      endif()
      _qv_suites_quote(name "${name_text}")
      math(EXPR share_cost "${whole_cases} / ${shards}")
      _qv_suites_add(script "${name}" "${filter} --gtest_shuffle \"--gtest_random_seed=\$ENV{QV_TEST_SEED}\""
                     "${skip}" " TIMEOUT ${QV_TIMEOUT}")
      # The programs with the most cases start first, so that a new
      # machine's first run (no times from an earlier one) does not end
      # waiting for one large program started last.
      string(APPEND script "set_tests_properties(${name} PROPERTIES COST ${share_cost})\n")
      if(shards GREATER 1)
        string(APPEND script
          "set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION"
          " \"GTEST_TOTAL_SHARDS=set:${shards};GTEST_SHARD_INDEX=set:${shard}\")\n")
      endif()
    endforeach()
  endif()
  string(APPEND script "endif()\n")
  # The per-case suites run a process a case either way.
  foreach(suite IN LISTS case_runs)
    # A process a case, as gtest_discover_tests() runs them.
    foreach(case IN LISTS names_${suite})
      _qv_suites_quote(name "${QV_PREFIX}${suite}.${case}")
      _qv_suites_quote(filter "--gtest_filter=${suite}.${case}")
      _qv_suites_add(script "${name}" "${filter}" "${one_skip}" "")
      if(suite MATCHES "^DISABLED_" OR case MATCHES "^DISABLED_")
        string(APPEND script "set_tests_properties(${name} PROPERTIES DISABLED TRUE)\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE "${QV_OUTPUT}" "${script}")
endfunction()
