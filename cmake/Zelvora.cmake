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

# Tests run under the locale of the firms' desktops, whatever the machine's: the C
# library writes 0,3 there. One variable (LC_ALL outranks whatever the caller exported).
set(ZEL_TEST_LOCALE "LC_ALL=it_IT.UTF-8")

# The main of every test executable (testing/main): the locale taken as the program takes it.
function(zel_add_test_main)
  add_library(zel_test_main STATIC "${PROJECT_SOURCE_DIR}/testing/main/TestMain.cpp")
  target_link_libraries(zel_test_main PUBLIC GTest::gtest GTest::gmock)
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
  target_link_libraries(${exe} PRIVATE ${target} ${ARG_DEPS} zel_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${exe} PRIVATE ZEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
                                            ZEL_STANDARDS_DIR="${PROJECT_SOURCE_DIR}/../shared/standards")
  file(RELATIVE_PATH label "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${label}" ENVIRONMENT "${ZEL_TEST_LOCALE}")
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

# zel_add_forms(<target> <form file>...): compiles each form file (a window
# described as data, read by platform/ui's loader) into <target>. The window's
# source names it with ZEL_FORM(<file name without extension>). Every form file
# of the project is loaded by the test that zel_add_forms_test() defines.
function(zel_add_forms target)
  foreach(f IN LISTS ARGN)
    get_filename_component(abs "${f}" ABSOLUTE)
    get_filename_component(id "${f}" NAME_WE)
    string(MAKE_C_IDENTIFIER "${id}" id)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
    set(out "${CMAKE_CURRENT_BINARY_DIR}/forms/${id}.cpp")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DID=${id} -DREL=${rel}
              -P "${PROJECT_SOURCE_DIR}/cmake/FormText.cmake"
      DEPENDS "${abs}" "${PROJECT_SOURCE_DIR}/cmake/FormText.cmake"
      COMMENT "Form file ${rel}" VERBATIM)
    target_sources(${target} PRIVATE "${out}")
    set_property(GLOBAL APPEND PROPERTY ZEL_FORM_FILES "${rel}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZEL_FORM_TARGETS ${target})
endfunction()

# One test executable that links every target with form files whole (so every
# compiled form and every window class is present) and loads each form file.
function(zel_add_forms_test)
  get_property(targets GLOBAL PROPERTY ZEL_FORM_TARGETS)
  get_property(files GLOBAL PROPERTY ZEL_FORM_FILES)
  if(NOT targets)
    return()
  endif()
  list(REMOVE_DUPLICATES targets)
  list(JOIN files "|" joined)
  add_executable(zel_forms_tests "${PROJECT_SOURCE_DIR}/testing/forms/AllFormsTest.cpp")
  # Each archive whole (the window classes register themselves), then the targets
  # for their usage requirements; a window target that links another one would
  # otherwise reach it both with and without the whole-archive feature.
  set(whole "")
  foreach(t IN LISTS targets)
    list(APPEND whole "$<TARGET_FILE:${t}>")
  endforeach()
  target_link_libraries(zel_forms_tests PRIVATE "-Wl,--whole-archive" ${whole} "-Wl,--no-whole-archive" ${targets})
  target_link_libraries(zel_forms_tests PRIVATE zel_test_main GTest::gtest)
  target_compile_definitions(zel_forms_tests PRIVATE ZEL_FORM_FILES="${joined}")
  gtest_discover_tests(zel_forms_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "forms" ENVIRONMENT "${ZEL_TEST_LOCALE}")
endfunction()

# Writes the target graph (name, source folder, linked targets, type) for the layering
# check and registers the check: a target that includes a header of a target it
# does not link, or a room that includes one above it (cmake/rooms.txt), fails
# CTest (label "layers").
function(_zel_collect_targets dir out)
  get_property(ts DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(s IN LISTS subs)
    _zel_collect_targets("${s}" more)
    list(APPEND ts ${more})
  endforeach()
  set(${out} ${ts} PARENT_SCOPE)
endfunction()

function(zel_add_layers_check)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  _zel_collect_targets("${PROJECT_SOURCE_DIR}" targets)
  set(lines "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(src ${t} SOURCE_DIR)
    file(RELATIVE_PATH src "${PROJECT_SOURCE_DIR}" "${src}")
    set(links "")
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(l ${t} ${prop})
      if(l)
        list(APPEND links ${l})
      endif()
    endforeach()
    set(clean "")
    foreach(l IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" l "${l}")
      # Imported targets (Qt6::Widgets) are seen only in the folder that found them.
      if(TARGET "${l}" OR l MATCHES "::")
        list(APPEND clean "${l}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES clean)
    list(JOIN clean ";" joined)
    string(APPEND lines "${t}\t${src}\t${joined}\t${type}\n")
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/zel_targets.txt" "${lines}")
  add_test(NAME layers.IncludesOnlyWhatTheTargetLinks
           COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/check_layers.py"
                   --root "${PROJECT_SOURCE_DIR}" --compile-commands "${CMAKE_BINARY_DIR}/compile_commands.json"
                   --graph "${CMAKE_BINARY_DIR}/zel_targets.txt" --rooms "${PROJECT_SOURCE_DIR}/cmake/rooms.txt")
  add_test(NAME layers.AWrongIncludeInTheFixtureFails
           COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/tests/layers/run.py"
                   "${PROJECT_SOURCE_DIR}/cmake/check_layers.py")
  set_tests_properties(layers.IncludesOnlyWhatTheTargetLinks layers.AWrongIncludeInTheFixtureFails
                       PROPERTIES LABELS "layers")
endfunction()
