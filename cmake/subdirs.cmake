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

# vtpad_fuzz_target(NAME SOURCES... LIBS ...) builds a libFuzzer target when
# VTPAD_FUZZ is on and registers a bounded run of it as a test.
function(vtpad_fuzz_target name)
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS" ${ARGN})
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
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME fuzz.${name}
    COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -malloc_limit_mb=256 -print_final_stats=1 ${corpus})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600)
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
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${T_TIMEOUT})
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
