# The test that the committed web/src/platform/generated/commands.ts is what
# the command table gives today: writes it afresh into the build tree and
# compares.
#
#   cmake -DTOOL=<command_table_dump> -DCOMMITTED=<commands.ts> -DOUT=<fresh.ts>
#         -DBUILD_DIR=<build dir> -P CheckWebCommands.cmake
get_filename_component(out_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
execute_process(COMMAND "${TOOL}" "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${COMMITTED}" "${OUT}"
  RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  execute_process(COMMAND diff -u "${COMMITTED}" "${OUT}")
  message(FATAL_ERROR
    "${COMMITTED} is stale: it differs from the command table's types in ${OUT}. "
    "Run `ninja -C ${BUILD_DIR} web_commands` to regenerate it and commit the result.")
endif()
