# One folder a module: every non-test .cpp in the folder builds the module's
# library, and every *_test.cpp builds the module's test binary. Adding a file
# needs no CMake edit, so parallel work on different modules never collides in
# a shared list.

include(GoogleTest)

# ravo_module(<target> [DIR <dir>] [DEPS <targets>...] [TEST_DEPS <targets>...]
#             [EXCLUDE <regex>...])
function(ravo_module target)
  cmake_parse_arguments(M "" "DIR" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB all_sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  set(lib_sources "")
  set(test_sources "")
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
    if(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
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

  # Tests that need a display or a Secret Service run in their own binaries so
  # that CTest labels can select them: *_gui_test.cpp and *_keychain_test.cpp.
  if(test_sources AND RAVO_BUILD_TESTS)
    foreach(kind unit gui keychain)
      set(kind_sources "")
      foreach(src IN LISTS test_sources)
        if(src MATCHES "_gui_test\\.cpp$")
          set(src_kind gui)
        elseif(src MATCHES "_keychain_test\\.cpp$")
          set(src_kind keychain)
        else()
          set(src_kind unit)
        endif()
        if(src_kind STREQUAL kind)
          list(APPEND kind_sources ${src})
        endif()
      endforeach()
      if(NOT kind_sources)
        continue()
      endif()
      if(kind STREQUAL unit)
        set(test_target ${target}_tests)
      else()
        set(test_target ${target}_${kind}_tests)
      endif()
      add_executable(${test_target} ${kind_sources})
      target_link_libraries(${test_target} PRIVATE ${target} ${M_TEST_DEPS}
        ravo_testing GTest::gmock GTest::gtest_main)
      gtest_discover_tests(${test_target}
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "${target}."
        PROPERTIES LABELS ${kind})
    endforeach()
  endif()
endfunction()
