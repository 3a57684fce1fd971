# Debian packages through CPack's DEB generator (scripts/package drives it): one package per install
# component.
#   liblorvane1       the shared library (component "library")
#   liblorvane-dev    headers, the CMake package, the pkg-config file, the .so link ("development")
#   python3-lorvane   the Python module ("python")
#   lorvane           the command-line program with its manual page and bash completion ("program")
# Each carries its copyright file and a Debian changelog, as Debian's policy asks of every package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lorvane)
set(CPACK_PACKAGE_VENDOR "lorvane developers")
set(LORVANE_DEB_MAINTAINER "lorvane developers <lorvane-developers@lorvane.org>" CACHE STRING
    "the Maintainer field of the Debian packages and their changelogs")
set(CPACK_PACKAGE_CONTACT "${LORVANE_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Packages of an upstream version: revision 1 of it (1.1.0-1).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Binaries without their debugging information; the build tree keeps it.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/lorvane")
# Dependencies on the system's libraries come from dpkg-shlibdeps; the shared library gets a shlibs file
# and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_COMPONENTS_ALL library development python program)
# Heading sizes come from the metrics of the fonts the workbooks name; these are their metric twins.
set(lorvane_deb_fonts "fonts-liberation, fonts-dejavu-core")
foreach(component LIBRARY PYTHON PROGRAM)
  set(CPACK_DEBIAN_${component}_PACKAGE_RECOMMENDS "${lorvane_deb_fonts}")
endforeach()
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME liblorvane${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# ldconfig runs through dpkg's trigger when the library comes or goes.
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "spreadsheet automation tools (shared library)
lorvane is an automation library of applied spreadsheet tools: cross-table
reports rendered as formatted sheets, named-range tables, range utilities,
workbook names and host-state switching, with an in-memory spreadsheet host
that saves and opens .xlsx files.
.
This package holds the shared library with its C and C++ interfaces.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liblorvane-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "spreadsheet automation tools (development files)
lorvane is an automation library of applied spreadsheet tools: cross-table
reports rendered as formatted sheets, named-range tables, range utilities,
workbook names and host-state switching.
.
This package holds the headers, the CMake package (find_package(lorvane))
and the pkg-config file.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-lorvane)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "spreadsheet automation tools (Python module)
lorvane is an automation library of applied spreadsheet tools: cross-table
reports rendered as formatted sheets, named-range tables, range utilities,
workbook names and host-state switching.
.
This package holds the Python 3 module lorvane, with the one-call cross-
table functions.")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME lorvane)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "formatted cross-table and table workbooks from CSV files
lorvane turns rows of CSV files and workbooks into formatted cross-table
workbooks (.xlsx) with subtotals, into named tables, and describes the
sheets, names and tables of a workbook.")

# The copyright file and the changelog of each package, under /usr/share/doc/PACKAGE.
string(TIMESTAMP LORVANE_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(component library development python program)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(LORVANE_DEB_SOURCE lorvane)
  set(doc ${PROJECT_BINARY_DIR}/debian/${package})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${doc}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${doc}/changelog.Debian @ONLY)
  file(ARCHIVE_CREATE OUTPUT ${doc}/changelog.Debian.gz PATHS ${doc}/changelog.Debian FORMAT raw
       COMPRESSION GZip COMPRESSION_LEVEL 9)
  install(FILES ${doc}/copyright ${doc}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component})
endforeach()

include(CPack)
set(LORVANE_PACKAGING ON)
