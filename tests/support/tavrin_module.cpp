/*
 * Joins the program's folder and the module's file name, adding no separator between them.
 */
#include "tavrin_module.h"

#include "process/loader.h"

std::string tavrin_module_path() { return mivo_host_emu::program_folder() + TAVRIN_MODULE_FILE; }
