# Read by ctest after the lists of discovered tests (test_<folder>_TESTS): gives the label
# "threads" to every test of a suite in vantox_thread_suites, and the slowest tests their cost.

# Seconds the slowest discovered tests take (sanitizer build, two cores): ctest starts the
# costliest first, so that they run beside the many short ones rather than last and alone.
set(costly_tests
  ProgramStartup.ASingleFileGameRunsAloneInItsFolder
  SaveCrash.AKilledSaveLeavesTheOldFileOrTheNewOneWholeAndLoadable)
set(costs 24 16)

foreach(program IN LISTS vantox_test_programs)
  set(threaded "")
  foreach(test IN LISTS ${program}_TESTS)
    # Suite.Name, or Prefix/Suite.Name/N for a parameterised test.
    string(REGEX REPLACE "^([^/.]*/)?([^./]+)\\..*" "\\2" suite "${test}")
    list(FIND vantox_thread_suites "${suite}" found)
    if(found GREATER -1)
      list(APPEND threaded "${test}")
    endif()
    list(FIND costly_tests "${test}" found)
    if(found GREATER -1)
      list(GET costs ${found} cost)
      set_tests_properties(${test} PROPERTIES COST ${cost})
    endif()
  endforeach()
  if(threaded)
    set_tests_properties(${threaded} PROPERTIES LABELS threads)
  endif()
endforeach()
