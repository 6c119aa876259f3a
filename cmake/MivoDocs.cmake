# The docs the SDK installs in share/doc/MivoPanel/, made from the project's
# own READMEs so that each text has one owner:
#   writing_a_panel.md    README.md's part "## Writing a panel"
#   mivo_host.md          host/README.md, the manual (formats, options, reports,
#                         reproducers), up to its last part "## The host's
#                         sources", which points at the checkout's DESIGN.md;
#                         with the picture it shows in docs/
#   mivo_script_helper.h  the base class's reference: the header itself
# Links between the READMEs are pointed at the installed names.
include_guard(GLOBAL)

function(mivo_sdk_docs out)
  set(readme ${PROJECT_SOURCE_DIR}/README.md)
  set(host_readme ${PROJECT_SOURCE_DIR}/host/README.md)
  set(header ${PROJECT_SOURCE_DIR}/include/mivo/mivo_script_helper.h)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme} ${host_readme} ${header})
  file(READ ${readme} text)
  string(FIND "${text}" "\n## Writing a panel\n" begin)
  if(begin EQUAL -1)
    message(FATAL_ERROR "README.md has no part \"## Writing a panel\"")
  endif()
  math(EXPR begin "${begin} + 1")
  string(SUBSTRING "${text}" ${begin} -1 part)
  string(FIND "${part}" "\n## " end)
  string(SUBSTRING "${part}" 0 ${end} part)
  string(REPLACE "](host/README.md)" "](mivo_host.md)" part "${part}")
  file(WRITE ${out}/writing_a_panel.md "${part}")
  file(READ ${host_readme} host_text)
  string(FIND "${host_text}" "\n## The host's sources\n" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "host/README.md has no last part \"## The host's sources\"")
  endif()
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${host_text}" 0 ${end} host_text)
  string(REPLACE "](../README.md)" "](writing_a_panel.md)" host_text "${host_text}")
  file(WRITE ${out}/mivo_host.md "${host_text}")
  file(COPY ${PROJECT_SOURCE_DIR}/host/docs/serve.png DESTINATION ${out}/docs)
  file(COPY ${header} DESTINATION ${out})
endfunction()
