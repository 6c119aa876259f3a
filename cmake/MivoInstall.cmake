# The SDK: `cmake --install` puts the headers, the string library, the bridge,
# the base library and the panel link rules under the prefix with an exported
# CMake package, so that a new panel is built with
#   find_package(MivoPanel REQUIRED)
#   add_library(mypanel MODULE mypanel.cpp)
#   target_link_libraries(mypanel PRIVATE mivo::panel)
include(CMakePackageConfigHelpers)

set(MIVO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MivoPanel)

install(FILES
    contracts/mivo_string.h contracts/mivo_debug_output.h
    bridge/mivo_client_callback.h bridge/mivo_codes.h bridge/mivo_allocator.h
    bridge/command_parts.h bridge/mivo_events.h
    script_helper/mivo_script_helper.h script_helper/command_text.h script_helper/one_way_commands.h
    script_helper/decodeMIVOString.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mivo)
install(FILES bridge/mivo_module_exports.map DESTINATION ${MIVO_PACKAGE_DIR})

set_target_properties(mivo_string PROPERTIES EXPORT_NAME string)
set_target_properties(mivo_bridge PROPERTIES EXPORT_NAME bridge)
set_target_properties(mivo_script_helper PROPERTIES EXPORT_NAME script_helper)
set_target_properties(mivo_panel PROPERTIES EXPORT_NAME panel)
install(TARGETS mivo_string mivo_bridge mivo_script_helper mivo_panel
  EXPORT MivoPanelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mivo)
install(EXPORT MivoPanelTargets NAMESPACE mivo:: DESTINATION ${MIVO_PACKAGE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/MivoPanelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/MivoPanelConfig.cmake INSTALL_DESTINATION ${MIVO_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/MivoPanelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/MivoPanelConfig.cmake ${CMAKE_BINARY_DIR}/MivoPanelConfigVersion.cmake
  DESTINATION ${MIVO_PACKAGE_DIR})
