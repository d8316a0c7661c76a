# Turns the schema script into a C array so the library carries it built in.
file(READ "${INPUT}" HEX HEX)
string(LENGTH "${HEX}" LEN)
math(EXPR SIZE "${LEN} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," BYTES "${HEX}")
file(WRITE "${OUTPUT}" "// Generated from QSV_Database.sql; do not edit.\n"
  "extern \"C\" const unsigned char resdb_builtin_schema[] = {${BYTES} 0x00};\n"
  "extern \"C\" const unsigned long resdb_builtin_schema_size = ${SIZE};\n")
