# Debian packages built by CPack (`./run package`):
#   libzelconnector      the shared library, its public headers, CMake and pkg-config
#                        files and the platform library libzelplatform
#   zelconnector-tools   zelctl and zel-platform-sim, when they are built
set(CPACK_PACKAGE_NAME zelconnector)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "zelconnector developers <zelconnector@localhost>" CACHE STRING
  "Maintainer named in the packages")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# Package dependencies come from the libraries the binaries actually load.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The tools load our own libraries from the build tree while their dependencies are
# worked out; the dependency on libzelconnector itself is stated below.
foreach(lib zelconnector zelplatform)
  get_target_property(ZEL_LIB_DIR ${lib} LIBRARY_OUTPUT_DIRECTORY)
  if(NOT ZEL_LIB_DIR)
    get_target_property(ZEL_LIB_DIR ${lib} BINARY_DIR)
  endif()
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ZEL_LIB_DIR})
endforeach()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE STREQUAL "arm-linux-gnueabihf")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
endif()

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libzelconnector)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zelconnector-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libzelconnector (= ${PROJECT_VERSION})")
# Each package gives its own summary line, so no common CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "Client library for the payment platform's cloud services
libzelconnector.so with its C headers, CMake and pkg-config files, and
libzelplatform.so, the Linux edition of the terminal's platform services.")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Command-line client and platform simulator for zelconnector
zelctl drives the library's functions; zel-platform-sim serves the platform's
interfaces locally for tests and demonstrations.")

get_cmake_property(ZEL_INSTALL_COMPONENTS COMPONENTS)
set(CPACK_COMPONENTS_ALL runtime development)
if("tools" IN_LIST ZEL_INSTALL_COMPONENTS)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()

include(CPack)
cpack_add_component_group(library)
cpack_add_component_group(tools)
cpack_add_component(runtime GROUP library)
cpack_add_component(development GROUP library DEPENDS runtime)
cpack_add_component(tools GROUP tools DEPENDS runtime)
