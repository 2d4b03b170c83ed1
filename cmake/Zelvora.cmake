# Conventions shared by every target: one folder is one library, its sources are
# the folder's *.cpp, its public headers sit beside them and are included as
# "<folder>/<Header>.h" from the repository root; tests/ holds one gtest executable.

function(zel_add_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# zel_library(<target> [DEPS <targets/libs>...] [PRIVATE_DEPS ...])
function(zel_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/internal/*.cpp")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(ZEL_BUILD_TESTS)
    zel_tests(${target})
  endif()
endfunction()

# zel_tests(<target> [DEPS ...]): tests/*.cpp of the current folder, one executable,
# each gtest case its own CTest test labelled with the folder's path.
function(zel_tests target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT test_sources)
    return()
  endif()
  set(exe ${target}_tests)
  add_executable(${exe} ${test_sources})
  target_link_libraries(${exe} PRIVATE ${target} ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${exe} PRIVATE ZEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
                                            ZEL_STANDARDS_DIR="${PROJECT_SOURCE_DIR}/../shared/standards")
  file(RELATIVE_PATH label "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${label}")
  if(label MATCHES "^(platform|libs)/")
    set_property(GLOBAL APPEND PROPERTY ZEL_SANITIZED_TESTS ${exe})
  endif()
  if(label MATCHES "^libs/")
    set_property(GLOBAL APPEND PROPERTY ZEL_TSAN_TESTS ${exe})
  endif()
endfunction()

# The sanitizer presets build only what they run: ASan+UBSan the tests of platform/
# and libs/, TSan those of libs/ (where the threads are).
function(zel_add_sanitized_target)
  foreach(kind SANITIZED TSAN)
    string(TOLOWER ${kind} name)
    get_property(exes GLOBAL PROPERTY ZEL_${kind}_TESTS)
    add_custom_target(zel_${name}_tests)
    if(exes)
      add_dependencies(zel_${name}_tests ${exes})
    endif()
  endforeach()
endfunction()
