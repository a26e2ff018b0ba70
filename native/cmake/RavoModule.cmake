# One folder a module: every non-test .cpp in the folder builds the module's
# library, and every *_test.cpp builds one of the module's test binaries.
# Adding a file needs no CMake edit, so parallel work on different modules
# never collides in a shared list.

include(GoogleTest)

# The test kinds, by the suffix of the test's file name. The first suffix that
# matches decides; `_test.cpp` is last because every other suffix ends in it.
#
#   suffix                      binary                      CTest
#   _gui_test.cpp               <m>_gui_tests               label gui: a display and a session bus;
#                                                           RESOURCE_LOCK x_display, one at a time
#   _locked_keyring_test.cpp    <m>_locked_keyring_tests    one entry <m>.LockedKeyring, label
#                                                           keychain, run by scripts/with-test-keyring
#                                                           with no display (locking changes the whole
#                                                           keyring, and the unlock prompt must fail
#                                                           at once instead of waiting for a click)
#   _keychain_test.cpp          <m>_keychain_tests          label keychain: the real Secret Service
#   _hub_test.cpp               <m>_hub_tests               label unit, RESOURCE_LOCK local_hub: the
#                                                           test runs Hubs on the local Hub's ports,
#                                                           in a network namespace of its own
#                                                           (run_in_private_network)
#   _dist_test.cpp              <m>_dist_tests              label unit, needs the fixture
#                                                           daemon_node_dist (the Node.js archive)
#   _test.cpp                   <m>_tests                   label unit
set(RAVO_TEST_KINDS gui locked_keyring keychain hub dist unit)
set(RAVO_TEST_SUFFIX_gui "_gui_test\\.cpp$")
set(RAVO_TEST_SUFFIX_locked_keyring "_locked_keyring_test\\.cpp$")
set(RAVO_TEST_SUFFIX_keychain "_keychain_test\\.cpp$")
set(RAVO_TEST_SUFFIX_hub "_hub_test\\.cpp$")
set(RAVO_TEST_SUFFIX_dist "_dist_test\\.cpp$")
set(RAVO_TEST_SUFFIX_unit "_test\\.cpp$")

# ravo_module(<target> [DIR <dir>] [DEPS <targets>...] [TEST_DEPS <targets>...]
#             [EXCLUDE <regex>...])
#
# TEST_DEPS are linked into every test binary of the module. After the call
# the binaries exist as targets (`<target>_tests`, `<target>_hub_tests`, ...)
# for a module's own additions (definitions, dependencies).
function(ravo_module target)
  cmake_parse_arguments(M "" "DIR" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB all_sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  set(lib_sources "")
  foreach(kind IN LISTS RAVO_TEST_KINDS)
    set(sources_${kind} "")
  endforeach()
  foreach(src IN LISTS all_sources)
    set(skip FALSE)
    foreach(ex IN LISTS M_EXCLUDE)
      if(src MATCHES "${ex}")
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
    set(src_kind "")
    foreach(kind IN LISTS RAVO_TEST_KINDS)
      if(src MATCHES "${RAVO_TEST_SUFFIX_${kind}}")
        set(src_kind ${kind})
        break()
      endif()
    endforeach()
    if(src_kind)
      list(APPEND sources_${src_kind} ${src})
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()

  if(lib_sources)
    add_library(${target} STATIC ${lib_sources})
    target_include_directories(${target} PUBLIC ${RAVO_SRC_DIR})
    target_link_libraries(${target} PUBLIC ${M_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${RAVO_SRC_DIR})
    target_link_libraries(${target} INTERFACE ${M_DEPS})
  endif()

  if(NOT RAVO_BUILD_TESTS)
    return()
  endif()
  foreach(kind IN LISTS RAVO_TEST_KINDS)
    if(NOT sources_${kind})
      continue()
    endif()
    if(kind STREQUAL unit)
      set(test_target ${target}_tests)
    else()
      set(test_target ${target}_${kind}_tests)
    endif()
    add_executable(${test_target} ${sources_${kind}})
    target_link_libraries(${test_target} PRIVATE ${target} ${M_TEST_DEPS}
      ravo_testing GTest::gmock GTest::gtest_main)
    if(kind STREQUAL locked_keyring)
      add_test(NAME ${target}.LockedKeyring
        COMMAND env -u DISPLAY -u WAYLAND_DISPLAY sh ${RAVO_ROOT_DIR}/scripts/with-test-keyring
                $<TARGET_FILE:${test_target}>)
      set_tests_properties(${target}.LockedKeyring PROPERTIES LABELS keychain TIMEOUT 120)
      continue()
    endif()
    if(kind STREQUAL hub)
      set(kind_properties LABELS unit RESOURCE_LOCK local_hub TIMEOUT 300)
      # The fixed ports would meet any other process of the machine: the
      # launcher gives each test a network of its own. gtest_discover_tests
      # prefixes both the listing and every case with a target's emulator.
      set_target_properties(${test_target} PROPERTIES
        CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/bin/run_in_private_network)
      add_dependencies(${test_target} run_in_private_network)
    elseif(kind STREQUAL dist)
      set(kind_properties LABELS unit FIXTURES_REQUIRED daemon_node_dist TIMEOUT 300
        ENVIRONMENT "RAVO_TEST_NODE_DIST_CACHE=${CMAKE_BINARY_DIR}/node-dist-cache")
    elseif(kind STREQUAL gui)
      # The display's focus and stacking are shared by every window on it: two
      # of these at once take focus from each other.
      set(kind_properties LABELS gui RESOURCE_LOCK x_display)
    else()
      set(kind_properties LABELS ${kind})
    endif()
    gtest_discover_tests(${test_target}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${target}."
      PROPERTIES ${kind_properties})
  endforeach()
endfunction()
