# The staged install tree: the build lays every deliverable out as an
# installation would, so that a fresh build runs without set-up.
set(VX_STAGE_DIR "${CMAKE_BINARY_DIR}/stage")
set(VX_STAGE_BIN "${VX_STAGE_DIR}/bin")
set(VX_STAGE_LIB "${VX_STAGE_DIR}/lib")
set(VX_STAGE_DRIVER "${VX_STAGE_DIR}/ProgramFiles/Torvi Electronics/VX2200A")
set(VX_STAGE_SHARED "${VX_STAGE_DIR}/CommonFiles/Torvi Electronics")
set(VX_STAGE_SYSTEM "${VX_STAGE_DIR}/System32")
file(MAKE_DIRECTORY "${VX_STAGE_BIN}" "${VX_STAGE_LIB}" "${VX_STAGE_DRIVER}"
     "${VX_STAGE_SHARED}" "${VX_STAGE_SYSTEM}")

function(_vx_output target dir)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${dir}"
    LIBRARY_OUTPUT_DIRECTORY "${dir}")
endfunction()

# A layer library (platform, ui, sti, ...): an ordinary shared library in
# stage/lib, found by its users through their run path.
function(vx_layer_library target)
  add_library(${target} SHARED ${ARGN})
  _vx_output(${target} "${VX_STAGE_LIB}")
endfunction()

# A module that is loaded by path or by name at run time and keeps the file
# name the system knows it by ("VX2200A.pxn", "TovVSRuva.so", "zerud.so").
# Only what the module exports by name is visible.
function(vx_module target)
  cmake_parse_arguments(M "" "FILE;DIR" "SOURCES" ${ARGN})
  get_filename_component(base "${M_FILE}" NAME_WLE)
  get_filename_component(ext "${M_FILE}" LAST_EXT)
  add_library(${target} SHARED ${M_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${base}" SUFFIX "${ext}"
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  _vx_output(${target} "${M_DIR}")
endfunction()

# A program of the staged tree (stage/bin).
function(vx_program target)
  add_executable(${target} ${ARGN})
  _vx_output(${target} "${VX_STAGE_BIN}")
endfunction()

# Code that goes into a module but is also linked by the tests: compiled
# hidden like the module itself.
function(vx_module_code target)
  add_library(${target} STATIC ${ARGN})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# Pixel work that the tests run over whole pages (the image library, the
# emulator's drawing and rendering, the page geometry, the tests' own scan
# canvas): optimised fully in the sanitizer builds too, where -O1 left a
# fifth of the test run in these loops. The code stays instrumented.
function(vx_pixel_code)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE "$<$<CONFIG:Sanitize,Tsan>:-O2>")
  endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/VxBatches.cmake)

# vx_batch_sources(<target>...): compiles the own sources of a library,
# module or program in batches in the sanitizer builds (see _vx_batches).
# Called in the folder that made the target, after any source properties
# are set.
function(vx_batch_sources)
  if(NOT CMAKE_BUILD_TYPE MATCHES "^(Sanitize|Tsan)$")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    _vx_batches(${target} ${VX_CODE_BATCH} ON batched ${sources})
    set_property(TARGET ${target} PROPERTY SOURCES ${batched})
  endforeach()
endfunction()

# One test program per folder; each test case gets a fresh VX_HOME (see
# tests/support). CTest runs a suite of a program as one test (named
# <program>.<suite>), an end-to-end case as one test (<suite>.<case>).
function(vx_test target)
  cmake_parse_arguments(T "" "LABEL;COST;ENV" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  if(NOT T_SOURCES)
    return()
  endif()
  # ENV: one variable (NAME=value) that every case of the program gets.
  set(env_property)
  if(T_ENV)
    set(env_property ENVIRONMENT "${T_ENV}")
  endif()
  set(sources ${T_SOURCES})
  if(CMAKE_BUILD_TYPE MATCHES "^(Sanitize|Tsan)$")
    _vx_batches(${target} ${VX_TEST_BATCH} OFF sources ${T_SOURCES})
  endif()
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES VX_TEST_COST ${T_COST})
  # In the sanitizer builds the tests' own code is optimised only as far as
  # -Og goes: the test macros' expansions take three times as long to
  # compile at -O1, and -Og costs little more than no optimisation at all
  # while the tests that build or check whole images still run at speed.
  # A batch includes its sources, so the compiler takes their fixtures in
  # unnamed namespaces for a header's and warns of each test derived from
  # one: in a test source that is the intended form.
  target_compile_options(${target} PRIVATE "$<$<CONFIG:Sanitize,Tsan>:-Og;-Wno-subobject-linkage>")
  # A test program starts once for each of its cases; as a position-
  # independent executable it spent most of its start rewriting the
  # addresses of its (sanitizer-laden) data at load.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_link_options(${target} PRIVATE -no-pie)
  target_link_libraries(${target} PRIVATE ${T_LIBS} vx_test_main GTest::gtest GTest::gmock)
  # The thread check build runs whole programs in shards (vx_thread_tests)
  # and builds no other program: it lists no cases of its own.
  if(CMAKE_BUILD_TYPE STREQUAL "Tsan")
    return()
  endif()
  # An end-to-end case is a whole scan: each runs as a test of its own so
  # that the long ones spread over the cores. The cases of the other
  # programs run a suite to a process (cmake/VxSuiteTests.cmake).
  if(T_LABEL STREQUAL "e2e")
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      # Listing a large program's cases on a busy machine outlasts the
      # default five seconds, and then no case of it runs.
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${T_LABEL} TIMEOUT 300 COST ${T_COST} ${env_property})
    return()
  endif()
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  # A suite's cases one after another can outlast one case's five minutes;
  # the time-out still catches only a hang.
  set(properties LABELS ${T_LABEL} TIMEOUT 900 COST ${T_COST} ${env_property})
  list(JOIN properties "]==] [==[" properties)
  file(GENERATE OUTPUT "${include_file}" CONTENT "\
set(vx_program [==[$<TARGET_FILE:${target}>]==])
set(vx_suites [==[${list_file}]==])
if(EXISTS \"\${vx_program}\")
  if(NOT EXISTS \"\${vx_suites}\" OR \"\${vx_program}\" IS_NEWER_THAN \"\${vx_suites}\")
    include([==[${PROJECT_SOURCE_DIR}/cmake/VxSuiteTests.cmake]==])
    vx_write_suite_tests(\"\${vx_program}\" \"\${vx_suites}\" [==[${target}]==]
      [==[${CMAKE_CURRENT_BINARY_DIR}]==] [==[${properties}]==])
    if(VX_SUITE_LIST_ERROR)
      file(REMOVE \"\${vx_suites}\")
      add_test([==[${target}_NOT_LISTED]==] [==[${target}_NOT_LISTED]==])
      message(WARNING \"${target}: \${VX_SUITE_LIST_ERROR}\")
      return()
    endif()
  endif()
  include(\"\${vx_suites}\")
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Test programs whose tests run threads: the target thread_tests builds
# them, and in the thread check build (scripts/tsan, build type Tsan) each
# program's cases run as SHARDS processes (gtest's sharding, one process
# running its share of the cases one after another), labelled "threads".
# Under ThreadSanitizer a program's start costs about a second, paid once
# for each of a thousand cases when each case runs alone; a shard pays it
# once. The cases stay apart through the test frame (each gets a home of
# its own and the process-wide answers are forgotten between them), and a
# report halts the shard with the case's name in its output. CASES names
# gtest filters instead, each run as a test of its own: for a program
# whose cases are whole scans, of which the thread check takes those that
# run the most threads at once. SKIP names the suites of a sharded program
# that start no thread (pixel work on buffers of their own, where the check
# can find no race and costs most), or cases as gtest patterns (Suite.*/Param)
# that repeat another case's threads with only more or other pixels: they
# run in the other builds only. A
# program that is not instrumented (a GUI toolkit's) stays out simply by
# not being named here.
# vx_thread_tests(<target>... [SHARDS <n> [SKIP <suite>...] | CASES <filter>...])
function(vx_thread_tests)
  cmake_parse_arguments(T "" "SHARDS" "CASES;SKIP" ${ARGN})
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  set(skip_filter)
  if(T_SKIP)
    # A suite's name stands for all its cases; a pattern (Suite.*/Param)
    # names its cases itself: a further ".*" would ask for a dot after the
    # parameter's name, and the pattern would skip nothing.
    set(patterns)
    foreach(entry IN LISTS T_SKIP)
      if(NOT entry MATCHES "\\.")
        string(APPEND entry ".*")
      endif()
      list(APPEND patterns "${entry}")
    endforeach()
    list(JOIN patterns ":" skipped)
    set(skip_filter "--gtest_filter=-${skipped}")
  endif()
  foreach(target IN LISTS T_UNPARSED_ARGUMENTS)
    add_dependencies(thread_tests ${target})
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Tsan")
      continue()
    endif()
    get_target_property(cost ${target} VX_TEST_COST)
    set(properties LABELS threads TIMEOUT 1800 COST ${cost})
    if(T_CASES)
      foreach(filter IN LISTS T_CASES)
        string(MAKE_C_IDENTIFIER "${filter}" name)
        add_test(NAME ${target}.${name} COMMAND ${target} --gtest_filter=${filter})
        set_tests_properties(${target}.${name} PROPERTIES ${properties})
      endforeach()
    else()
      math(EXPR last "${T_SHARDS} - 1")
      foreach(shard RANGE ${last})
        add_test(NAME ${target}.shard${shard} COMMAND ${target} ${skip_filter})
        set_tests_properties(${target}.shard${shard} PROPERTIES ${properties}
          ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard}")
      endforeach()
    endif()
  endforeach()
endfunction()

# vx_test_paths(<target> <header> <NAME> <value> [<NAME> <value>...])
# Writes the paths that a test program finds in the build tree (libraries
# and programs it loads or starts) into a generated header <header> that the
# sources needing them include, in place of compile definitions: an
# absolute path on every command line changes with each clone of the tree
# and would keep the compiler cache from serving the program's sources to
# any other clone. Values may hold
# generator expressions.
function(vx_test_paths target header)
  set(content "// Generated by the build: paths within this build tree.\n#pragma once\n")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name value)
    string(APPEND content "#define ${name} \"${value}\"\n")
  endwhile()
  set(dir "${CMAKE_BINARY_DIR}/test_paths/${target}")
  file(GENERATE OUTPUT "${dir}/${header}" CONTENT "${content}")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
