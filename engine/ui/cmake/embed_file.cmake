# Writes a C++ source holding the bytes of INPUT as `const unsigned char SYMBOL[]` and its size,
# so the font ships inside the binary. Run as: cmake -DINPUT=.. -DOUTPUT=.. -DSYMBOL=.. -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR byte_count "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the initialiser into lines of 32 bytes to keep compilers and editors comfortable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from ${INPUT}; do not edit.\n"
  "#include <cstddef>\n"
  "namespace engine::ui_embedded {\n"
  "extern const unsigned char ${SYMBOL}[];\n"
  "extern const std::size_t ${SYMBOL}_size;\n"
  "alignas(4) const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\n"
  "const std::size_t ${SYMBOL}_size = ${byte_count};\n"
  "}  // namespace engine::ui_embedded\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
