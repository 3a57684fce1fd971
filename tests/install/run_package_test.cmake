# Driven by ctest (tests/install/CMakeLists.txt): the Debian packages made from the build tree, unpacked
# into a temporary root (dpkg -x: the system's package database is not touched), and used from there: the
# program, the Python module and a C client built with the development package's pkg-config file.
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

file(REMOVE_RECURSE ${WORK_DIR})
# Quick compression: the packages are thrown away at the end.
run(cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/debs -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip)
set(root ${WORK_DIR}/root)
foreach(package liblorvane1 liblorvane-dev python3-lorvane lorvane)
  file(GLOB deb ${WORK_DIR}/debs/${package}_${VERSION}-*_*.deb)
  if(NOT deb)
    message(FATAL_ERROR "no package ${package} was made")
  endif()
  run(dpkg-deb -f ${deb} Package Depends)
  set(control_${package} "${run_output}")
  run(dpkg-deb -x ${deb} ${root})
endforeach()
# What depends on what: the development files on the library of the same version, every package on the
# system libraries it links.
expect_contains("${control_liblorvane-dev}" "liblorvane1 (= ${VERSION}-1)")
expect_contains("${control_lorvane}" "libc6")
expect_contains("${control_python3-lorvane}" "python3")
foreach(f usr/share/man/man1/lorvane.1.gz usr/share/bash-completion/completions/lorvane
          usr/share/doc/lorvane/copyright usr/share/doc/liblorvane1/changelog.Debian.gz)
  if(NOT EXISTS ${root}/${f})
    message(FATAL_ERROR "not in the packages: ${f}")
  endif()
endforeach()

# The program.
run(${root}/usr/bin/lorvane --version)
expect_contains("${run_output}" "lorvane ${VERSION}")
run(${root}/usr/bin/lorvane crosstab -q ${SAMPLE} --x region --y month --value amount -o ${WORK_DIR}/out.xlsx)
expect_contains("${run_output}" "out.xlsx: 44 rows")
run(bash -c "source ${root}/usr/share/bash-completion/completions/lorvane && complete -p lorvane")
expect_contains("${run_output}" "_lorvane")

# The Python module, from the unpacked root only.
file(GLOB site ${root}/usr/lib/python3*/dist-packages)
set(ENV{PYTHONPATH} ${site})
run(/usr/bin/python3 -c "import lorvane, os\nprint(os.path.realpath(lorvane.__file__))")
expect_contains("${run_output}" "${root}/")

# A C client: the development package's pkg-config file finds its prefix from its own place.
file(GLOB_RECURSE pc ${root}/usr/lib/*/lorvane.pc)
get_filename_component(pc_dir ${pc} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs lorvane)
string(STRIP "${run_output}" flags)
expect_contains("${flags}" "${root}/usr")
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c11 -Wall -Werror ${C_CLIENT} ${flags} -o ${WORK_DIR}/c_client)
get_filename_component(lib_dir ${pc_dir} DIRECTORY)
set(ENV{LD_LIBRARY_PATH} ${lib_dir})
run(${WORK_DIR}/c_client)
expect_contains("${run_output}" "North, March: 42.5")

file(REMOVE_RECURSE ${WORK_DIR})
