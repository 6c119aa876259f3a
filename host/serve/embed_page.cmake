# Writes the C++ source that holds a file's bytes as serve_page (see page.h).
# cmake -DIN=page.html -DOUT=serve_page.cpp -P embed_page.cmake
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('[^']+',){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.new"
  "// Generated from ${IN}; do not edit.\n"
  "#include \"serve/page.h\"\n\n"
  "namespace mivo_host_emu {\n\n"
  "extern const char serve_page[] = {\n${bytes}'\\0'};\n"
  "extern const std::size_t serve_page_size = sizeof serve_page - 1;\n\n"
  "}  // namespace mivo_host_emu\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
