# Turns each document of docs/ into a constant: name -> text, so help reads
# them without touching the disk.
set(body "#include \"help/docs.hpp\"\nnamespace morvend {\nconst std::vector<EmbeddedDoc>& embeddedDocs() {\n  static const std::vector<EmbeddedDoc> docs = {\n")
foreach(doc ${DOCS})
  get_filename_component(name ${doc} NAME)
  file(READ ${doc} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(LENGTH "${hex}" hexlen)
  math(EXPR len "${hexlen} / 2")
  string(APPEND body "    {\"${name}\", std::string_view(\"${escaped}\", ${len})},\n")
endforeach()
string(APPEND body "  };\n  return docs;\n}\n}\n")
file(WRITE ${OUT} "${body}")
