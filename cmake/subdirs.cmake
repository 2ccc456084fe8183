# add_subdirectories_with_lists(BASE dir...) adds each named folder below BASE
# that has a CMakeLists.txt, so components can arrive one at a time.
function(add_subdirectories_with_lists base)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${base}/${dir}/CMakeLists.txt)
      add_subdirectory(${base}/${dir})
    endif()
  endforeach()
endfunction()

# add_child_subdirectories() adds every direct child folder of the current
# source folder that has a CMakeLists.txt, in name order.
function(add_child_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vtpad_fuzz_target(NAME SOURCES... LIBS... [SECONDS s] [SEEDS dir...] [DICT file]) builds a
# libFuzzer target when VTPAD_FUZZ is on and registers a bounded run of it as a test: SECONDS in
# all, at most 10 s for one input (a slower input is a finding, and the test ends there). The
# run starts from the corpus it grew before (in the build folder, where it adds what it finds)
# and reads the SEEDS folders as they are in the source tree; DICT gives the tokens of a text
# format. An input that crashes or times out is kept in fuzz-findings/NAME of the build folder.
function(vtpad_fuzz_target name)
  cmake_parse_arguments(F "" "SECONDS;DICT" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT VTPAD_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  vtpad_instrument_for_fuzzing(${name})
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  set(findings ${CMAKE_BINARY_DIR}/fuzz-findings/${name})
  file(MAKE_DIRECTORY ${corpus} ${findings})
  set(options -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256
      -print_final_stats=1 -artifact_prefix=${findings}/)
  if(F_DICT)
    list(APPEND options -dict=${F_DICT})
  endif()
  add_test(NAME fuzz.${name} COMMAND ${name} ${options} ${corpus} ${F_SEEDS})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# The libraries a fuzz target links must carry coverage counters too, or the fuzzer sees only
# its harness and mutates blindly past it. Which libraries a target links is known only once
# every folder has added its links, so the instrumenting waits for the end of the configuration.
# The counters' callbacks come from the sanitizer runtime, which every program of that build
# links: the other programs that link these libraries run with the counters unused.
function(vtpad_instrument_for_fuzzing target)
  if(NOT VTPAD_SANITIZE)
    return()
  endif()
  get_property(pending GLOBAL PROPERTY VTPAD_FUZZ_TARGETS)
  if(NOT pending)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vtpad_instrument_fuzzed_libraries)
  endif()
  set_property(GLOBAL APPEND PROPERTY VTPAD_FUZZ_TARGETS ${target})
endfunction()

function(vtpad_instrument_fuzzed_libraries)
  get_property(fuzz_targets GLOBAL PROPERTY VTPAD_FUZZ_TARGETS)
  vtpad_linked_project_targets(linked ${fuzz_targets})
  foreach(target IN LISTS linked)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endforeach()
endfunction()

# vtpad_linked_project_targets(OUT target...) lists the targets of this project that the given
# targets link, directly or through others. Imported targets, generator expressions and the
# markers CMake puts around links made from another folder are passed over.
function(vtpad_linked_project_targets out)
  set(pending ${ARGN})
  set(seen)
  while(pending)
    list(POP_FRONT pending item)
    if(item MATCHES "^(\\$<|::@|-)" OR NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(imported OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(type ${item} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    endif()
    get_target_property(interface_links ${item} INTERFACE_LINK_LIBRARIES)
    if(interface_links)
      list(APPEND pending ${interface_links})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Files that tests leave for a person to look at (images, screenshots) go here.
set(VTPAD_TEST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/test-output CACHE INTERNAL "")
file(MAKE_DIRECTORY ${VTPAD_TEST_OUTPUT_DIR})

# vtpad_gtest(NAME SOURCES... LIBS ...) builds a GoogleTest program and registers
# its tests with CTest. Each program finds VTPAD_TEST_OUTPUT (where to keep artefacts for a
# person to look at) and VTPAD_SOURCE_DIR in its environment; they are compiled in as defaults
# because the properties of discovered tests cannot carry a list of variables.
function(vtpad_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/test_environment.cpp)
  target_compile_definitions(${name} PRIVATE
    VTPAD_TEST_OUTPUT_DEFAULT="${VTPAD_TEST_OUTPUT_DIR}" VTPAD_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# vtpad_bench_short_run(TARGET ARGS...) registers a short run of a benchmark as a test (label
# bench), with the arguments that make it short: a benchmark that hangs or fails breaks the
# tests. Its figures measure nothing there and are not checked; each build kind runs it, the
# sanitizers included.
function(vtpad_bench_short_run target)
  add_test(NAME bench.${target} COMMAND ${target} ${ARGN})
  set_tests_properties(bench.${target} PROPERTIES LABELS bench TIMEOUT 600)
endfunction()

# Libraries assembled from child folders may have no sources while the folders arrive.
function(vtpad_ensure_sources target)
  get_target_property(srcs ${target} SOURCES)
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    target_sources(${target} PRIVATE ${stub})
  endif()
endfunction()
