# The test that the interface's package carries the program's version. The
# one source is project(VERSION) in native/CMakeLists.txt, written into the
# generated common/program_version.h; web/package.json holds a copy because
# the interface builds without the native tree (Vite reads it from there).
#
#   cmake -DHEADER=<program_version.h> -DWEB_DIR=<web> -P CheckWebVersion.cmake
file(READ "${HEADER}" header)
if(NOT header MATCHES "#define RAVO_PROGRAM_VERSION \"([^\"]+)\"")
  message(FATAL_ERROR "${HEADER} defines no RAVO_PROGRAM_VERSION")
endif()
set(program "${CMAKE_MATCH_1}")

file(READ "${WEB_DIR}/package.json" package)
string(JSON web ERROR_VARIABLE error GET "${package}" version)
if(error)
  message(FATAL_ERROR "${WEB_DIR}/package.json: no \"version\" (${error})")
endif()
if(NOT web STREQUAL program)
  message(FATAL_ERROR
    "web/package.json has version ${web}, but the program is ${program} "
    "(project(VERSION) in native/CMakeLists.txt). Set \"version\" in web/package.json "
    "to ${program}, then run `npm install --package-lock-only` in web/ for the lock file.")
endif()

# npm keeps the lock file's copies in step on every install; a lock file
# edited by hand can still lag.
file(READ "${WEB_DIR}/package-lock.json" lock)
string(JSON locked_top ERROR_VARIABLE error GET "${lock}" version)
string(JSON locked_root ERROR_VARIABLE error GET "${lock}" packages "" version)
if(NOT locked_top STREQUAL program OR NOT locked_root STREQUAL program)
  message(FATAL_ERROR
    "web/package-lock.json has version ${locked_top} (root package ${locked_root}), but the "
    "program is ${program}: run `npm install --package-lock-only` in web/.")
endif()
