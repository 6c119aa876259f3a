# The SDK: `cmake --install` (and `make sdk`, which packs the same files with
# CPack) puts under the prefix
#   include/mivo/             the headers a panel includes, and mivo_host.h
#   lib/, bin/                the string library, the bridge, the base library;
#                             mivo_host (mivo_host.exe on Windows)
#   lib/cmake/MivoPanel/      the CMake package: targets mivo::panel and
#                             mivo::host, the helpers of MivoPanelHelpers.cmake,
#                             the export list, and in the Windows SDK alone the
#                             MinGW-w64 toolchain file with its wine runner
#   share/mivo/examples/      panel_template, a whole panel to start from
#   share/doc/MivoPanel/      the docs: README.md's "Writing a panel" as
#                             writing_a_panel.md, host/README.md (the manual) as mivo_host.md,
#                             and the base class's reference, mivo_script_helper.h
# so that a new panel is built with
#   find_package(MivoPanel REQUIRED)
#   mivo_add_panel(mypanel SOURCES mypanel.cpp LAYOUT mypanel.mivo_ui)
include(CMakePackageConfigHelpers)

set(MIVO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MivoPanel)

# The installed headers are exactly those of include/mivo/ (and its detail/).
install(DIRECTORY include/mivo/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mivo FILES_MATCHING PATTERN "*.h")
install(FILES bridge/mivo_module_exports.map cmake/MivoPanelHelpers.cmake DESTINATION ${MIVO_PACKAGE_DIR})
# Each SDK holds its own target's files only: the toolchain file and its wine
# runner are the Windows SDK's.
if(WIN32)
  install(FILES cmake/mingw-i686.cmake DESTINATION ${MIVO_PACKAGE_DIR})
  install(PROGRAMS cmake/wine-run.sh DESTINATION ${MIVO_PACKAGE_DIR})
endif()
install(DIRECTORY examples/panel_template/ DESTINATION ${MIVO_TEMPLATE_DESTINATION})

set_target_properties(mivo_contracts PROPERTIES EXPORT_NAME contracts)
set_target_properties(mivo_string PROPERTIES EXPORT_NAME string)
set_target_properties(mivo_bridge PROPERTIES EXPORT_NAME bridge)
set_target_properties(mivo_script_helper PROPERTIES EXPORT_NAME script_helper)
set_target_properties(mivo_panel PROPERTIES EXPORT_NAME panel)
set(mivo_installed_targets mivo_contracts mivo_string mivo_bridge mivo_script_helper mivo_panel)
if(TARGET mivo_explore)
  set_target_properties(mivo_explore PROPERTIES EXPORT_NAME explore)
  list(APPEND mivo_installed_targets mivo_explore)
endif()
if(TARGET mivo_host)
  list(APPEND mivo_installed_targets mivo_host)
endif()
install(TARGETS ${mivo_installed_targets}
  EXPORT MivoPanelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mivo)
install(EXPORT MivoPanelTargets NAMESPACE mivo:: DESTINATION ${MIVO_PACKAGE_DIR})
# What `make sdk` builds before it packs: every target installed above, from
# the same list, so the archive never needs a file the build left out
# (tests/sdk's sdk_builds checks it against the install rules).
add_custom_target(mivo_sdk)
add_dependencies(mivo_sdk ${mivo_installed_targets})

# The docs, made from the READMEs at configure time (cmake/MivoDocs.cmake).
include(MivoDocs)
mivo_sdk_docs(${CMAKE_BINARY_DIR}/sdk_doc)
install(DIRECTORY ${CMAKE_BINARY_DIR}/sdk_doc/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/MivoPanel)

# The package config refuses a build for the other target, naming the archive
# to use; the version file leaves that to it (ARCH_INDEPENDENT), so the user
# reads why rather than a bare "not compatible".
if(WIN32)
  set(MIVO_SDK_FOR_WINDOWS ON)
  set(MIVO_SDK_ARCHIVE ${MIVO_SDK_ARCHIVE_WINDOWS})
else()
  set(MIVO_SDK_FOR_WINDOWS OFF)
  set(MIVO_SDK_ARCHIVE ${MIVO_SDK_ARCHIVE_LINUX})
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/MivoPanelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/MivoPanelConfig.cmake INSTALL_DESTINATION ${MIVO_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/MivoPanelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/MivoPanelConfig.cmake ${CMAKE_BINARY_DIR}/MivoPanelConfigVersion.cmake
  DESTINATION ${MIVO_PACKAGE_DIR})

# The archives of `make sdk`: MivoPanelSDK-<version>-Linux.tar.gz natively,
# MivoPanelSDK-<version>-win32.zip for Windows, each holding the install above
# under one top folder of the same name.
set(CPACK_PACKAGE_NAME MivoPanelSDK)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${MIVO_SDK_ARCHIVE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Panel SDK: headers, libraries, mivo_host and CMake package")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
