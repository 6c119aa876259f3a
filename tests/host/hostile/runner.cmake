# The runner group: what check's runner makes of hostile texts, in its
# console lines, its JSON report and its JUnit XML.
mivo_hostile_module(markup_breaches ${CMAKE_CURRENT_SOURCE_DIR}/runner_panel.cpp 1)

# Breaches by kind: one kind in many texts is one line with its count and
# its first text; another kind is a line of its own; the report keeps the
# kind, its count and its texts. (The text's brackets are matched as dots:
# in a list CMake reads brackets as its own.)
set(report ${CMAKE_CURRENT_BINARY_DIR}/runner_kinds.json)
mivo_host_run(hostile_runner_breach_kinds CODE 2 REPORT ${report}
  ARGS check --case=command-requests --case=every-code --report=${report} $<TARGET_FILE:hostile_markup_breaches>
  MATCH "\n  FAILED   command-requests: a contract breach, [0-9]+ times\n           [0-9]+ times in [0-9]+ texts, the first: unknown command word ZZ in \"ZZ '<a & b>..> 1'\"\n"
        "\n  FAILED   every-code: 2 kinds of contract breach, 5 in all\n           3 times in 3 texts, the first: [^\n]*\n           2 times: unknown command word QQ in \"QQ 1\"\n"
  FIELDS "cases/0/breaches/0/count=:NUMBER" "cases/0/breaches/0/texts=:NUMBER" "cases/0/breaches/1=:absent"
         "cases/0/breaches/0/kind=unknown command word ZZ in \"\"" "cases/1/breaches/1/kind=unknown command word QQ in \"\""
         "cases/1/breaches/1/count=2" "cases/1/breaches/1/texts=1")
