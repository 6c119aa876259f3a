# Compiler settings shared by every target of the project.

add_compile_options(-Wall -Wextra -Wpedantic)
if(MIVO_WERROR)
  add_compile_options(-Werror)
endif()

if(WIN32)
  # The C and C++ runtimes are linked into every DLL and EXE, so that the built
  # files import only Windows system DLLs and our own string library.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# mivo_warnings_as_project(<target>): nothing extra today; a place for
# per-target settings that every project target takes.
function(mivo_project_target target)
  target_compile_features(${target} PUBLIC cxx_std_17)
endfunction()
