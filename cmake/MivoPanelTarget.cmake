# mivo_panel (mivo::panel in the package): what every panel module links. It
# brings the base library, the bridge and the string library, and the link
# rules of a module: natively a version script that shows the export alone
# and no undefined symbol left; on Windows the C and C++ runtimes linked in,
# so that the DLL imports only Windows system DLLs and the string library.
add_library(mivo_panel INTERFACE)
target_link_libraries(mivo_panel INTERFACE mivo_script_helper)
set(mivo_export_map_build ${PROJECT_SOURCE_DIR}/bridge/mivo_module_exports.map)
set(mivo_export_map_install $<INSTALL_PREFIX>/${CMAKE_INSTALL_LIBDIR}/cmake/MivoPanel/mivo_module_exports.map)
if(NOT WIN32)
  target_link_options(mivo_panel INTERFACE
    "LINKER:--version-script=$<BUILD_INTERFACE:${mivo_export_map_build}>$<INSTALL_INTERFACE:${mivo_export_map_install}>"
    "LINKER:--no-undefined")
  # A module is linked again when the export list changes.
  set_property(TARGET mivo_panel PROPERTY INTERFACE_LINK_DEPENDS
    "$<BUILD_INTERFACE:${mivo_export_map_build}>$<INSTALL_INTERFACE:${mivo_export_map_install}>")
else()
  target_link_options(mivo_panel INTERFACE -static)
endif()
add_library(mivo::panel ALIAS mivo_panel)
