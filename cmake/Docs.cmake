# Reference documentation of the two public headers, made by Doxygen (docs/Doxyfile.in):
#   <build>/docs/html/index.html   HTML
#   <build>/docs/man/man3/         section-3 man pages: one per header, one per exported
#                                  function (docs/manpages.py, from Doxygen's XML: NAME,
#                                  SYNOPSIS, DESCRIPTION, RETURN VALUE, EXAMPLE, SEE ALSO),
#                                  and link pages so that `man 3 <name>` finds every type
#                                  and result code
# Target `docs` (./run docs, part of ./run test) fails on any Doxygen warning, such as an
# undocumented export, and on an exported function whose comment lacks a section of its page. With ZEL_BUILD_DOCS=ON (./run package) every build makes the
# documentation and the man pages are installed with the headers (component development).
option(ZEL_BUILD_DOCS "Build the reference documentation with every build and install its man pages" OFF)
if(ZEL_BUILD_DOCS)
  find_package(Doxygen REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
else()
  find_package(Doxygen QUIET)
  find_package(Python3 QUIET COMPONENTS Interpreter)
endif()
if(NOT DOXYGEN_FOUND OR NOT Python3_Interpreter_FOUND)
  return()
endif()

set(ZEL_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
set(ZEL_DOCS_STAMP ${ZEL_DOCS_OUTPUT}/docs.stamp)
# Made afresh each time, so that no page of a removed declaration survives.
add_custom_command(OUTPUT ${ZEL_DOCS_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZEL_DOCS_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEL_DOCS_OUTPUT}
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/docs/manpages.py ${ZEL_DOCS_OUTPUT}/xml ${ZEL_DOCS_OUTPUT}/man/man3
          ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}/tests/abi/zelconnector.symbols
  COMMAND ${CMAKE_COMMAND} -E touch ${ZEL_DOCS_STAMP}
  DEPENDS ${PROJECT_SOURCE_DIR}/src/zel_connector.h ${PROJECT_SOURCE_DIR}/src/proxy_settings.h
          ${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_SOURCE_DIR}/docs/quote-filter.awk
          ${PROJECT_SOURCE_DIR}/docs/manpages.py ${PROJECT_SOURCE_DIR}/tests/abi/zelconnector.symbols
  COMMENT "Reference documentation (Doxygen) in ${ZEL_DOCS_OUTPUT}"
  VERBATIM)
if(ZEL_BUILD_DOCS)
  add_custom_target(docs ALL DEPENDS ${ZEL_DOCS_STAMP})
else()
  add_custom_target(docs DEPENDS ${ZEL_DOCS_STAMP})
endif()

if(ZEL_BUILD_DOCS)
  # The header pages, the function pages and the link pages of the library's own names;
  # the link pages of the record's fields and of the proxy types (host.3, type.3, HTTP.3, ...)
  # would take names from the system's whole section 3, so they stay out.
  file(STRINGS ${PROJECT_SOURCE_DIR}/tests/abi/zelconnector.symbols ZEL_EXPORTED_FUNCTIONS)
  set(ZEL_MAN_PATTERNS PATTERN "*.h.3" PATTERN "EC_*.3")
  foreach(name ${ZEL_EXPORTED_FUNCTIONS} ErrorCode ZELCallback ProxySettings PProxySettings ProxyType
          _ProxySettings)
    list(APPEND ZEL_MAN_PATTERNS PATTERN "${name}.3")
  endforeach()
  install(DIRECTORY ${ZEL_DOCS_OUTPUT}/man/man3/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development
    FILES_MATCHING ${ZEL_MAN_PATTERNS})
endif()
