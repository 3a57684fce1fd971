# The LibreOffice SDK for the live host: its C++ UNO headers are generated from the office's type
# registries with the SDK's cppumaker. Sets LORVANE_LIVEHOST (ON when the SDK is found) and, then, the
# imported target lorvane::uno.
set(LORVANE_OFFICE_PROGRAM "/usr/lib/libreoffice/program" CACHE PATH "The office's program folder")
set(LORVANE_OFFICE_SDK "/usr/lib/libreoffice/sdk" CACHE PATH "The LibreOffice SDK")

find_program(LORVANE_CPPUMAKER cppumaker HINTS ${LORVANE_OFFICE_SDK}/bin NO_DEFAULT_PATH)
find_path(LORVANE_UNO_INCLUDE sal/config.h HINTS ${LORVANE_OFFICE_SDK}/include NO_DEFAULT_PATH)
find_library(LORVANE_UNO_SAL uno_sal HINTS ${LORVANE_OFFICE_SDK}/lib ${LORVANE_OFFICE_PROGRAM} NO_DEFAULT_PATH)
find_library(LORVANE_UNO_CPPU uno_cppu HINTS ${LORVANE_OFFICE_SDK}/lib ${LORVANE_OFFICE_PROGRAM} NO_DEFAULT_PATH)
find_library(LORVANE_UNO_CPPUHELPER uno_cppuhelpergcc3 HINTS ${LORVANE_OFFICE_SDK}/lib ${LORVANE_OFFICE_PROGRAM}
             NO_DEFAULT_PATH)
set(lorvane_office_types ${LORVANE_OFFICE_PROGRAM}/types.rdb ${LORVANE_OFFICE_PROGRAM}/types/offapi.rdb)

set(lorvane_sdk_found ON)
foreach(item LORVANE_CPPUMAKER LORVANE_UNO_INCLUDE LORVANE_UNO_SAL LORVANE_UNO_CPPU LORVANE_UNO_CPPUHELPER)
  if(NOT ${item})
    set(lorvane_sdk_found OFF)
  endif()
endforeach()
foreach(rdb ${lorvane_office_types})
  if(NOT EXISTS ${rdb})
    set(lorvane_sdk_found OFF)
  endif()
endforeach()

# Off in the sanitizer builds: the office's own libraries, which the live host loads, are not instrumented.
set(lorvane_livehost_default ${lorvane_sdk_found})
if(LORVANE_SANITIZE OR LORVANE_FUZZ)
  set(lorvane_livehost_default OFF)
endif()
option(LORVANE_LIVEHOST "Build the live host over a running LibreOffice (needs libreoffice-dev)" ${lorvane_livehost_default})
if(LORVANE_LIVEHOST AND NOT lorvane_sdk_found)
  message(WARNING "LORVANE_LIVEHOST: the LibreOffice SDK was not found (install libreoffice-dev); the live host "
                  "is not built")
  set(LORVANE_LIVEHOST OFF)
endif()

if(LORVANE_LIVEHOST)
  set(lorvane_uno_generated ${CMAKE_BINARY_DIR}/uno_headers)
  set(lorvane_uno_stamp ${lorvane_uno_generated}/.stamp)
  add_custom_command(
    OUTPUT ${lorvane_uno_stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lorvane_uno_generated}
    COMMAND ${LORVANE_CPPUMAKER} -Gc -O${lorvane_uno_generated} ${lorvane_office_types}
    COMMAND ${CMAKE_COMMAND} -E touch ${lorvane_uno_stamp}
    DEPENDS ${lorvane_office_types}
    COMMENT "Generating the UNO C++ headers from the office's type registries")
  add_custom_target(lorvane_uno_headers DEPENDS ${lorvane_uno_stamp})

  add_library(lorvane_uno INTERFACE)
  add_dependencies(lorvane_uno lorvane_uno_headers)
  # The SDK headers carry warnings of their own; they are system headers here.
  target_include_directories(lorvane_uno SYSTEM INTERFACE ${LORVANE_UNO_INCLUDE} ${lorvane_uno_generated})
  target_compile_definitions(lorvane_uno INTERFACE LINUX UNX CPPU_ENV=gcc3)
  target_link_libraries(lorvane_uno INTERFACE ${LORVANE_UNO_CPPUHELPER} ${LORVANE_UNO_CPPU} ${LORVANE_UNO_SAL})
  # The UNO libraries find their own companions in the office's program folder.
  target_link_options(lorvane_uno INTERFACE "LINKER:-rpath-link,${LORVANE_OFFICE_PROGRAM}"
                      "LINKER:-rpath,${LORVANE_OFFICE_PROGRAM}")
  add_library(lorvane::uno ALIAS lorvane_uno)
  message(STATUS "LORVANE_LIVEHOST: on (LibreOffice SDK at ${LORVANE_OFFICE_SDK})")
else()
  message(STATUS "LORVANE_LIVEHOST: off")
endif()
