# What `cmake --install` puts under the prefix: the programs, the song
# where they look for it (<prefix>/share/glimmerfall), the README, licence
# and notes, and the ray tracer as a library another CMake project finds
# with find_package(GlimmerfallRaytrace) and links as Glimmerfall::raytrace.
include(CMakePackageConfigHelpers)

install(TARGETS glimmerfall glimmerfall-capture glimmerfall-play glimmerfall-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/assets/song.mptm DESTINATION ${CMAKE_INSTALL_DATADIR}/glimmerfall)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set_target_properties(glimmerfall_raytrace PROPERTIES EXPORT_NAME raytrace)
install(TARGETS glimmerfall_raytrace EXPORT GlimmerfallRaytraceTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/glimmerfall/raytrace.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/glimmerfall)
set(GLIMMERFALL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/GlimmerfallRaytrace)
install(EXPORT GlimmerfallRaytraceTargets NAMESPACE Glimmerfall:: DESTINATION ${GLIMMERFALL_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/GlimmerfallRaytraceConfig.cmake.in
  ${PROJECT_BINARY_DIR}/GlimmerfallRaytraceConfig.cmake INSTALL_DESTINATION ${GLIMMERFALL_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/GlimmerfallRaytraceConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/GlimmerfallRaytraceConfig.cmake
  ${PROJECT_BINARY_DIR}/GlimmerfallRaytraceConfigVersion.cmake DESTINATION ${GLIMMERFALL_PACKAGE_DIR})
