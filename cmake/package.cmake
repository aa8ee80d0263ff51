# What `cmake --install` puts under the prefix:
#
#   bin/orn                          the command-line host
#   lib/libOrnAPI.so*                the host library
#   lib/orn/modules/vexil.qze64      the module, where the installed orn finds it
#   include/host/*.h                 the host API, all a module needs
#   lib/cmake/OrnAPI/                find_package(OrnAPI): the target OrnAPI::OrnAPI
#   lib/pkgconfig/orn.pc             pkg-config orn
#   share/doc/vexil/                 README.md, and docs/ as share/doc/vexil/docs/
#
# (lib is CMAKE_INSTALL_LIBDIR, and so on.) Nothing of the tests is installed.
# Every path inside the prefix is relative to the file that names it, so an
# installed tree still works when it is moved as a whole.
include(CMakePackageConfigHelpers)

set_target_properties(orn PROPERTIES INSTALL_RPATH "$ORIGIN/${ORN_BIN_TO_LIB}")
set_target_properties(vexil PROPERTIES INSTALL_RPATH "$ORIGIN/${ORN_MODULES_TO_LIB}")

install(TARGETS OrnAPI EXPORT OrnAPITargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS orn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vexil LIBRARY DESTINATION ${ORN_INSTALL_MODULEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/host DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md")

set(ORN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrnAPI)
install(EXPORT OrnAPITargets NAMESPACE OrnAPI:: DESTINATION ${ORN_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrnAPIConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/package/OrnAPIConfig.cmake
                              INSTALL_DESTINATION ${ORN_INSTALL_CMAKEDIR}
                              PATH_VARS CMAKE_INSTALL_INCLUDEDIR ORN_INSTALL_MODULEDIR)
# A module is built for one release line of the host API (the soname's).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/OrnAPIConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/OrnAPIConfig.cmake
              ${PROJECT_BINARY_DIR}/package/OrnAPIConfigVersion.cmake
        DESTINATION ${ORN_INSTALL_CMAKEDIR})

set(ORN_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH ORN_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ORN_PC_TO_PREFIX "${ORN_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/orn.pc.in ${PROJECT_BINARY_DIR}/package/orn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/orn.pc DESTINATION ${ORN_INSTALL_PKGCONFIGDIR})
