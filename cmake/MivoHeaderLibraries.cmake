# Header-only libraries from Debian's packages, for both targets.
#
# mivo_header_library(<target> <folder> <package>) makes the interface target
# <target> for the headers in /usr/include/<folder>. Natively the compiler
# finds them where they are. The Windows build must not look in /usr/include
# (it holds the Linux C library's headers), so there a link to the library's
# own folder is made in the build tree and only that is added.
function(mivo_header_library target folder package)
  if(TARGET ${target})
    return()
  endif()
  set(source /usr/include/${folder})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "${source} is missing: install ${package} (cmake/deps.sh does)")
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  if(CMAKE_CROSSCOMPILING)
    set(links ${CMAKE_BINARY_DIR}/header_libraries)
    file(MAKE_DIRECTORY ${links})
    if(NOT EXISTS ${links}/${folder})
      file(CREATE_LINK ${source} ${links}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} SYSTEM INTERFACE ${links})
  endif()
endfunction()
