# Installation of zelconnector into a prefix:
#   <libdir>/libzelconnector.so.<version> with its SONAME link and development link,
#   <libdir>/libzelplatform.so.<version> with its SONAME link (a run-time dependency only),
#   <includedir>/zelconnector/{zel_connector.h,proxy_settings.h}, the only public headers,
#   <libdir>/cmake/zelconnector/ the CMake package (zelconnector::zelconnector),
#   <libdir>/pkgconfig/zelconnector.pc,
#   <bindir>/zelctl and zel-platform-sim (component "tools") when they are built.
# Components: "runtime" (shared libraries), "development" (headers, link, package files), "tools".
include(CMakePackageConfigHelpers)

set(ZEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zelconnector)
set(ZEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelconnector)

target_include_directories(zelconnector INTERFACE $<INSTALL_INTERFACE:${ZEL_INSTALL_INCLUDEDIR}>)
# The two libraries are installed side by side; $ORIGIN lets libzelconnector find
# libzelplatform in any prefix, also one outside the loader's search path.
set_target_properties(zelconnector PROPERTIES INSTALL_RPATH "$ORIGIN")

# libzelplatform is exported only as the run-time dependency of libzelconnector (CMake
# then tells the linker where to find it). Its headers are not installed, so what it
# offers to code compiled against it (nlohmann_json for JsonFile.h) stays in the build tree.
get_target_property(ZEL_PLATFORM_INTERFACE zelplatform INTERFACE_LINK_LIBRARIES)
if(ZEL_PLATFORM_INTERFACE)
  list(TRANSFORM ZEL_PLATFORM_INTERFACE REPLACE "^(.+)$" "$<BUILD_INTERFACE:\\1>")
  set_property(TARGET zelplatform PROPERTY INTERFACE_LINK_LIBRARIES "${ZEL_PLATFORM_INTERFACE}")
endif()

install(TARGETS zelconnector EXPORT zelconnectorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS zelplatform EXPORT zelconnectorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_SKIP)
install(FILES ${PROJECT_SOURCE_DIR}/src/zel_connector.h ${PROJECT_SOURCE_DIR}/src/proxy_settings.h
  DESTINATION ${ZEL_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT zelconnectorTargets NAMESPACE zelconnector::
  DESTINATION ${ZEL_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zelconnectorConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/zelconnectorConfig.cmake
  INSTALL_DESTINATION ${ZEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zelconnectorConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zelconnectorConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/zelconnectorConfigVersion.cmake
  DESTINATION ${ZEL_INSTALL_CMAKEDIR} COMPONENT development)

# The .pc file names absolute directories; it is written at install time so that
# `cmake --install --prefix <dir>` and DESTDIR staging get the prefix actually used.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ZEL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ZEL_PC_${dir} "\\\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
install(CODE "
  set(ZEL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(ZEL_PC_LIBDIR \"${ZEL_PC_LIBDIR}\")
  set(ZEL_PC_INCLUDEDIR \"${ZEL_PC_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/zelconnector.pc.in\"
    \"${CMAKE_CURRENT_BINARY_DIR}/install-pc/zelconnector.pc\" @ONLY)
" COMPONENT development)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/install-pc/zelconnector.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# zelctl installs itself (tools/zelctl); the simulator is installed from here.
if(TARGET zel-platform-sim)
  install(TARGETS zel-platform-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()
