# liblorvane.so: the objects of the static libraries in one shared library that exports the public C++ API
# (include/lorvane/) and the C interface (include/lorvane/lorvane.h); everything else stays hidden (the
# version script below), so a client links one file and cannot bind to the internals. Also the install
# rules: headers, the library, the CMake package (lorvane::lorvane) and the pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(lorvane_shared_parts
  lorvane_runtime lorvane_platform lorvane_companion lorvane_host lorvane_frame lorvane_names
  lorvane_hoststate lorvane_frames lorvane_report lorvane_ranges lorvane_tables lorvane_report_render
  lorvane_companion_out lorvane lorvane_capi)
set(lorvane_shared_objects)
foreach(part ${lorvane_shared_parts})
  get_target_property(part_type ${part} TYPE)
  if(part_type STREQUAL "STATIC_LIBRARY")
    list(APPEND lorvane_shared_objects $<TARGET_OBJECTS:${part}>)
  endif()
endforeach()

add_library(lorvane_shared SHARED ${lorvane_shared_objects})
add_library(lorvane::lorvane ALIAS lorvane_shared)
add_dependencies(lorvane_shared ${lorvane_shared_parts})
set(lorvane_version_script ${PROJECT_SOURCE_DIR}/cmake/lorvane.map)
set_target_properties(lorvane_shared PROPERTIES
  OUTPUT_NAME lorvane
  EXPORT_NAME lorvane
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  LINK_DEPENDS ${lorvane_version_script})
target_link_options(lorvane_shared PRIVATE "LINKER:--version-script=${lorvane_version_script}")
if(NOT LORVANE_SANITIZE AND NOT LORVANE_FUZZ)
  # The sanitizer runtimes are resolved by the executable, so only the plain build can insist on this.
  target_link_options(lorvane_shared PRIVATE "LINKER:--no-undefined")
endif()
target_link_libraries(lorvane_shared PRIVATE ICU::uc ICU::i18n Freetype::Freetype Fontconfig::Fontconfig
  PkgConfig::XLSXWRITER ${CMAKE_DL_LIBS})
target_compile_features(lorvane_shared PUBLIC cxx_std_20)
target_include_directories(lorvane_shared PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# Components: "library" is what a program using the library needs at run time, "development" what building
# one needs (the packages liblorvane1 and liblorvane-dev, cmake/packaging.cmake).
install(TARGETS lorvane_shared EXPORT lorvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/lorvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)

set(lorvane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/lorvane)
install(EXPORT lorvaneTargets NAMESPACE lorvane:: DESTINATION ${lorvane_cmake_dir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/lorvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/lorvaneConfig.cmake INSTALL_DESTINATION ${lorvane_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/lorvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/lorvaneConfig.cmake ${PROJECT_BINARY_DIR}/lorvaneConfigVersion.cmake
  DESTINATION ${lorvane_cmake_dir} COMPONENT development)

# The .pc file finds the prefix from its own place, so `cmake --install --prefix P` needs no reconfigure.
file(RELATIVE_PATH lorvane_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" lorvane_pc_to_prefix "${lorvane_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/lorvane.pc.in ${PROJECT_BINARY_DIR}/lorvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lorvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
