# Driven by ctest (tests/install/CMakeLists.txt).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_contains text what)
  string(FIND "${text}" "${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${what}\" in:\n${text}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The public headers only, the library with its version links, the CMake package and the .pc file.
file(GLOB include_entries RELATIVE ${prefix}/include ${prefix}/include/*)
if(NOT include_entries STREQUAL "lorvane")
  message(FATAL_ERROR "include/ holds more than lorvane/: ${include_entries}")
endif()
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
foreach(f ${installed})
  if(f MATCHES "(^|/)src/|\\.a$|\\.cpp$")
    message(FATAL_ERROR "installed a file that is not part of the public package: ${f}")
  endif()
endforeach()
foreach(f include/lorvane/lorvane.h include/lorvane/class_ids.h include/lorvane/variant.h
          ${LIBDIR}/liblorvane.so.1.1.0 ${LIBDIR}/liblorvane.so.1 ${LIBDIR}/liblorvane.so
          ${LIBDIR}/cmake/lorvane/lorvaneConfig.cmake ${LIBDIR}/cmake/lorvane/lorvaneConfigVersion.cmake
          ${LIBDIR}/pkgconfig/lorvane.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The program with its bash completion and (help2man being there) its manual page, made from its help.
set(program_files bin/lorvane share/bash-completion/completions/lorvane)
if(MAN_PAGE)
  list(APPEND program_files share/man/man1/lorvane.1.gz)
endif()
foreach(f ${program_files})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
run(${prefix}/bin/lorvane --version)
expect_contains("${run_output}" "lorvane ")
if(MAN_PAGE)
  run(gzip -dc ${prefix}/share/man/man1/lorvane.1.gz)
  expect_contains("${run_output}" ".SH NAME")
  expect_contains("${run_output}" "crosstab")
  expect_contains("${run_output}" "\\-\\-subtotals")
endif()

set(library ${prefix}/${LIBDIR}/liblorvane.so.1.1.0)
run(readelf -d ${library})
expect_contains("${run_output}" "Library soname: [liblorvane.so.1]")

# Exported: the C interface, the entry points and the public C++ API; nothing of the nested namespaces.
run(nm -DC --defined-only ${library})
set(symbols "${run_output}")
foreach(s lorvane_object_invoke DllRegisterServer DllGetClassObject DllCanUnloadNow "lorvane::create_object("
          "lorvane::Variant::clear()" "typeinfo for lorvane::AutomationError" "lorvane::Object::invoke_id(")
  expect_contains("${symbols}" "${s}")
endforeach()
# lorvane::detail holds the public headers' own inline helpers: an instantiation of one may be emitted weakly
# beside the public member that uses it, and is no internal symbol.
string(REGEX MATCHALL "[^\n]*lorvane::[a-z_]+::[^\n]*" internal "${symbols}")
list(FILTER internal EXCLUDE REGEX "^[^\n]* [Ww] [^\n]*lorvane::detail::")
if(internal)
  list(LENGTH internal n)
  list(GET internal 0 example)
  message(FATAL_ERROR "${n} internal symbols are exported, e.g. ${example}")
endif()

# A C++ client: find_package and target_link_libraries only.
set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})
run(${CMAKE_COMMAND} -S ${CXX_CLIENT_DIR} -B ${WORK_DIR}/cxx -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cxx)
run(${WORK_DIR}/cxx/cxx_client)
expect_contains("${run_output}" "value 42.5")
expect_contains("${run_output}" "error from md_report")

# A C client: pkg-config only.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(pkg-config --cflags --libs lorvane)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c11 -Wall -Werror ${C_CLIENT} ${flags} -o ${WORK_DIR}/c_client)
run(${WORK_DIR}/c_client)
expect_contains("${run_output}" "North, March: 42.5")
expect_contains("${run_output}" "from md_report")
# As a subproject, lorvane builds the library only: tests and benchmarks default to off.
file(WRITE ${WORK_DIR}/parent/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\nproject(parent LANGUAGES C CXX)\nadd_subdirectory(${SOURCE_DIR} lorvane)\n")
run(${CMAKE_COMMAND} -S ${WORK_DIR}/parent -B ${WORK_DIR}/parent-build -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_C_COMPILER=${C_COMPILER})
file(STRINGS ${WORK_DIR}/parent-build/CMakeCache.txt options REGEX "^LORVANE_(TESTS|BENCH|FUZZ):")
if(NOT options STREQUAL "LORVANE_BENCH:BOOL=OFF;LORVANE_FUZZ:BOOL=OFF;LORVANE_TESTS:BOOL=OFF")
  message(FATAL_ERROR "as a subproject: ${options}")
endif()
if(EXISTS ${WORK_DIR}/parent-build/lorvane/tests)
  message(FATAL_ERROR "as a subproject, the tests were configured")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
