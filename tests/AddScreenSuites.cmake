# Run by CTest before the tests start: lists the screen suites of one test program and adds a
# test for each suite, run on a virtual display of its own. A suite's cases share one process:
# the toolkit, the fonts and the sanitizers' memory are set up once for all of them. A suite
# whose name ends in WIDTHxHEIGHTScreen (SkinMaximiseOn1280x800Screen) gets a display of that
# size; every other suite the test screen of 1440 x 900.
function(kova_add_screen_suites program wrapper case_timeout)
  if(NOT EXISTS "${program}")
    message(FATAL_ERROR "${program} has not been built")
  endif()
  execute_process(COMMAND "${program}" --gtest_list_tests "--gtest_filter=*Screen.*"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 60)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "${program} could not list its tests (${listed})")
  endif()
  # A parameterised case is listed with its value after '#': only the names count.
  string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.[ ]*$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite} 0)
    elseif(line MATCHES "^  [^ ]")
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  endforeach()
  foreach(suite IN LISTS suites)
    if(suite MATCHES "([0-9]+x[0-9]+)Screen$")
      add_test("${suite}" "${wrapper}" --screen "${CMAKE_MATCH_1}" "${program}"
               "--gtest_filter=${suite}.*")
    else()
      add_test("${suite}" "${wrapper}" "${program}" "--gtest_filter=${suite}.*")
    endif()
    math(EXPR timeout "${case_timeout} * ${cases_${suite}}")
    # Each case starts the program: a suite of many cases runs long. Started first, the longest
    # do not leave a run waiting on one of them at its end (a run that timed them before orders
    # them by those times instead).
    set_tests_properties("${suite}" PROPERTIES TIMEOUT ${timeout} COST ${cases_${suite}})
  endforeach()
endfunction()
