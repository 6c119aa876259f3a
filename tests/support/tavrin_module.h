// Where the tests find the built Tavrin module: beside the running program,
// by the file name the build gave it.
#ifndef MIVO_TEST_TAVRIN_MODULE_H
#define MIVO_TEST_TAVRIN_MODULE_H

#include <string>

std::string tavrin_module_path();

#endif
