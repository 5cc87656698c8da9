# Run by CTest when it starts (through a test include file that vx_test
# writes): lists a test program's suites and registers one CTest test per
# suite, which runs that suite's cases in one process. Under the sanitizers
# a program's start and its leak check at the end cost about a second of
# processor time, which a process per case paid some two thousand times a
# run; the test frame gives every case a home of its own, so cases of one
# suite sharing a process see no more of each other than they would apart.
#
# vx_write_suite_tests(<program> <output file> <name prefix> <working dir>
#                      <test properties...>)
# Writes the CTest commands into <output file>; on a failed listing writes
# nothing and sets VX_SUITE_LIST_ERROR to what went wrong.
function(vx_write_suite_tests program output prefix workdir)
  set(VX_SUITE_LIST_ERROR "" PARENT_SCOPE)
  execute_process(COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}"
    TIMEOUT 120
    RESULT_VARIABLE result
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    set(VX_SUITE_LIST_ERROR "listing the cases ended with ${result}: ${errors}" PARENT_SCOPE)
    return()
  endif()
  # A suite line starts in the first column and ends its name with a dot
  # (a typed suite adds a comment after it); case lines are indented.
  string(REGEX MATCHALL "(^|\n)[A-Za-z_0-9/]+\\." suite_lines "${listing}")
  set(content "")
  foreach(line IN LISTS suite_lines)
    string(REGEX REPLACE "^\n?([A-Za-z_0-9/]+)\\.$" "\\1" suite "${line}")
    set(name "${prefix}.${suite}")
    string(APPEND content
      "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]")
    foreach(property IN LISTS ARGN)
      string(APPEND content " [==[${property}]==]")
    endforeach()
    string(APPEND content ")\n")
  endforeach()
  if(content STREQUAL "")
    set(VX_SUITE_LIST_ERROR "the program listed no suite" PARENT_SCOPE)
    return()
  endif()
  file(WRITE "${output}" "${content}")
endfunction()
