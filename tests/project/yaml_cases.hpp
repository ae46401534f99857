#pragma once
// Project files written against the productions of the YAML 1.2 grammar:
// malformed ones, each with the line at which a reader must stop, and
// well-formed ones that a reader must take (each is a sound project file).
// Used by the syntax tests of `morvend validate` and by the parser comparison
// in bench/yaml-conformance.sh.
#include <string_view>

namespace morvend_yaml_cases {

// One syntax case. name labels it, and text is the whole file, head included.
struct Case {
  std::string_view name;
  std::string_view production;  // the grammar rule the case is about
  std::string_view text;
  int line;  // the line of the syntax error; 0 for a well-formed document
};

// The head of every case: a sound project with one scenario.
#define MORVEND_HEAD                              \
  "project: demo\n"                               \
  "repo: o/demo\n"                                \
  "build: {run: make}\n"                          \
  "runner: {template: t, run: ./run $SCENARIO}\n" \
  "templates:\n"                                  \
  "  t: {image: t.img}\n"                         \
  "scenarios:\n"                                  \
  "  a: {vms: [t], timeout: 5m, fast: true}\n"

inline constexpr Case malformed[] = {
    // Quoted scalars that never end: the rest of the file must not become text.
    {"single quote never closed at the end", "[120] c-single-quoted",
     MORVEND_HEAD "release:\n  run: 'make release\n", 10},
    {"double quote never closed swallows the file", "[109] c-double-quoted",
     "project: demo\nrepo: \"acme/demo\nbuild: {run: make}\nscenarios:\n  a: {timeout: 5m}\n", 2},
    {"double quote never closed at the end", "[109] c-double-quoted",
     MORVEND_HEAD "release: {run: \"make release}\n", 9},
    // A key without its colon.
    {"last line a key without a colon", "[188] ns-l-block-map-entry", MORVEND_HEAD "  reboot\n", 9},
    {"bare word at top level at the end", "[187] l+block-mapping", MORVEND_HEAD "release\n", 9},
    {"bare word between keys", "[187] l+block-mapping", "project: demo\nrepo\nbuild: {run: make}\n",
     2},
    // Flow collections.
    {"flow sequence never closed", "[137] c-flow-sequence",
     MORVEND_HEAD "  b: {vms: [t, timeout: 5m}\n", 9},
    {"flow mapping never closed", "[140] c-flow-mapping",
     MORVEND_HEAD "  b: {vms: [t], timeout: 5m\n", 10},
    {"flow sequence closed twice", "[137] c-flow-sequence",
     MORVEND_HEAD "  b: {vms: [t]], timeout: 5m}\n", 9},
    {"empty entry in a flow sequence", "[138] ns-s-flow-seq-entries",
     MORVEND_HEAD "  b: {vms: [t, , t], timeout: 5m}\n", 9},
    {"flow mapping's closing brace at the parent's indentation", "[69] s-flow-line-prefix",
     MORVEND_HEAD "release: {\n  run: make\n}\n", 11},
    {"flow continuation line at the parent's indentation", "[69] s-flow-line-prefix",
     MORVEND_HEAD "release: {run: make,\napproval: manual}\n", 10},
    {"flow continuation line indented by a tab", "[69] s-flow-line-prefix",
     MORVEND_HEAD "release: {run: make,\n\tapproval: manual}\n", 10},
    {"flow mapping without a comma", "[141] ns-s-flow-map-entries",
     MORVEND_HEAD "  b: {vms: [t] timeout: 5m}\n", 9},
    // Indentation.
    {"key indented between two levels", "[187] l+block-mapping",
     MORVEND_HEAD "  b:\n    vms: [t]\n   timeout: 5m\n", 11},
    {"sequence item where a key belongs", "[187] l+block-mapping", MORVEND_HEAD "- b\n", 9},
    {"sibling key indented deeper after a scalar", "[187] l+block-mapping",
     "project: demo\n  repo: o/demo\n", 1},
    // Tabs.
    {"tab as indentation", "[63] s-indent", MORVEND_HEAD "  b:\n\tvms: [t]\n", 10},
    {"tab before a block sequence item", "[63] s-indent", MORVEND_HEAD "  b:\n    vms:\n\t- t\n",
     11},
    // Anchors, aliases, tags, directives.
    {"anchor before a sequence entry on its line", "[101] c-ns-anchor-property",
     MORVEND_HEAD "  b:\n    vms: &v - t\n", 10},
    {"two anchors on one node", "[96] c-ns-properties", MORVEND_HEAD "  b: &x &y {vms: [t]}\n", 9},
    {"anchor on an alias", "[104] c-ns-alias-node", MORVEND_HEAD "  b: &x *a\n", 9},
    {"alias of an anchor never defined", "[104] c-ns-alias-node", MORVEND_HEAD "  b: *nowhere\n",
     9},
    {"tag handle never declared", "[97] c-ns-tag-property", MORVEND_HEAD "  b: !e!tag {vms: [t]}\n",
     9},
    {"verbatim tag never closed", "[98] c-verbatim-tag", MORVEND_HEAD "  b: !<tag:x {vms: [t]}\n",
     9},
    {"directive without a document start", "[82] l-directive", "%YAML 1.2\nproject: demo\n", 1},
    {"directive given twice", "[86] ns-yaml-directive",
     "%YAML 1.2\n%YAML 1.2\n---\nproject: demo\n", 2},
    {"directive after content", "[82] l-directive", MORVEND_HEAD "%YAML 1.2\n---\n", 9},
    // Text that is not UTF-8.
    {"a byte that starts no UTF-8 character", "[1] c-printable",
     MORVEND_HEAD "  b: {vms: [t\xff]}\n", 9},
    {"an overlong UTF-8 form", "[1] c-printable", MORVEND_HEAD "  b: {vms: [\xc0\xaf]}\n", 9},
    {"a UTF-8 surrogate", "[1] c-printable", MORVEND_HEAD "  b: {vms: [\xed\xa0\x80]}\n", 9},
    {"a UTF-8 character cut short at the end", "[1] c-printable", MORVEND_HEAD "  b: \xe2\x82", 9},
    {"Latin-1 text", "[1] c-printable", "project: d\xe9mo\n", 1},
    // Scalars.
    {"unknown escape in double quotes", "[62] c-ns-esc-char",
     MORVEND_HEAD "  b: {vms: [\"t\\q\"]}\n", 9},
    {"text after a closing quote", "[109] c-double-quoted",
     MORVEND_HEAD "  b: {vms: [t], timeout: \"5m\" x}\n", 9},
    {"comment glued to a quoted scalar", "[75] c-nb-comment-text",
     MORVEND_HEAD "build: {run: \"make\"#now}\n", 9},
    {"implicit key over two lines", "[154] ns-flow-yaml-node",
     MORVEND_HEAD "  \"b\n  c\": {vms: [t]}\n", 9},
    {"block scalar indentation indicator 0", "[163] c-indentation-indicator",
     MORVEND_HEAD "release:\n  run: |0\n    make\n", 10},
    {"document end marker followed by text", "[203] l-document-suffix",
     MORVEND_HEAD "... trailing\n", 9},
    {"malformed second document", "[211] l-yaml-stream", MORVEND_HEAD "---\nproject: [x\n", 11},
};

// Each of these must be accepted, and the head in front keeps every file a sound project. The
// byte-order-mark case repeats the head by hand because its lines end in CR LF. The tag-directive
// and YAML-directive cases put their directives before the head, since directives must come before
// the document start. Several cases append a second document after --- with keys the head does not
// use, which tests that a further document in the stream is accepted.
inline constexpr Case wellFormed[] = {
    {"flow mapping over several lines", "[140] c-flow-mapping",
     MORVEND_HEAD "  b: { vms: [t],\n    timeout: 5m }\n", 0},
    {"flow sequence over several lines with a comment", "[137] c-flow-sequence",
     MORVEND_HEAD "  b:\n    vms: [ t, # the only one\n      t ]\n    timeout: 5m\n", 0},
    {"tab after indentation", "[66] s-separate-in-line",
     MORVEND_HEAD "  b:\n    vms:\t[t]\n    timeout:\t5m\n", 0},
    {"tab inside a flow collection", "[66] s-separate-in-line",
     MORVEND_HEAD "  b: {vms: [t],\ttimeout: 5m}\n", 0},
    {"JSON-like key with its colon on the next line", "[155] c-flow-json-node",
     MORVEND_HEAD "matrix: {\"arch\"\n  : [amd64, arm64]}\n", 0},
    {"plain keys over two lines in a flow mapping", "[144] ns-flow-map-yaml-key-entry",
     MORVEND_HEAD "---\nsecond: { multi\n  line, two\n  lines: b}\n", 0},
    {"trailing comma in flow collections", "[138] ns-s-flow-seq-entries",
     MORVEND_HEAD "  b: {vms: [t, ], timeout: 5m, }\n", 0},
    {"flow pairs inside a flow sequence", "[150] ns-flow-pair",
     MORVEND_HEAD "---\nsecond: [a: b, ? c : d, e]\n", 0},
    {"explicit keys", "[189] c-l-block-map-explicit-entry",
     MORVEND_HEAD "  ? b\n  : vms: [t]\n    timeout: 5m\n", 0},
    {"anchor on a key and an alias as a key", "[104] c-ns-alias-node",
     MORVEND_HEAD "  &k b: {vms: [t], timeout: 5m}\n  c: {vms: [t], timeout: 5m, after: *k}\n", 0},
    {"an anchor shared by later scenarios", "[104] c-ns-alias-node",
     MORVEND_HEAD "  b: &s {vms: [t], timeout: 5m}\n  c: *s\n  d: *s\n", 0},
    {"plain scalar with colons and hashes inside", "[133] ns-plain-one-line",
     MORVEND_HEAD "release: {run: echo a:b#c}\n", 0},
    {"plain scalar over several lines", "[133] ns-plain-multi-line",
     MORVEND_HEAD "release:\n  run: make\n    release\n    # and a comment\n", 0},
    {"plain scalar over several lines in flow", "[133] ns-plain-multi-line",
     MORVEND_HEAD "release: {run: make\n  release}\n", 0},
    {"folded block scalar with chomping", "[174] c-l+folded",
     MORVEND_HEAD "release:\n  run: >-\n    make\n    release\n", 0},
    {"literal block scalar with an indentation indicator", "[170] c-l+literal",
     MORVEND_HEAD "release:\n  run: |2\n      ./publish\n    done\n", 0},
    {"single-quoted scalar over several lines", "[125] nb-single-multi-line",
     MORVEND_HEAD "release:\n  run: 'make\n    release'\n", 0},
    {"double-quoted scalar with escapes and a line break", "[116] nb-double-multi-line",
     MORVEND_HEAD "release:\n  run: \"make \\\n    rel\\x65ase\\t\\u00e9\"\n", 0},
    {"tags on scalars and collections", "[97] c-ns-tag-property",
     MORVEND_HEAD "  b: !!map {vms: !!seq [!!str t], timeout: !!str 5m}\n", 0},
    {"a declared tag handle", "[88] ns-tag-directive",
     "%TAG !e! tag:yaml.org,2002:\n---\n" MORVEND_HEAD "  b: !e!map {vms: [t], timeout: 5m}\n", 0},
    {"YAML directive and document markers", "[202] l-directive-document",
     "%YAML 1.2\n--- # the project\n" MORVEND_HEAD "...\n", 0},
    {"a second document after the first", "[211] l-yaml-stream",
     MORVEND_HEAD "---\nanything: [else]\n", 0},
    {"byte order mark and line breaks CR LF", "[3] c-byte-order-mark",
     "\xef\xbb\xbfproject: demo\r\nrepo: o/demo\r\nbuild: {run: make}\r\n"
     "runner: {template: t, run: ./run $SCENARIO}\r\ntemplates:\r\n  t: {image: t.img}\r\n"
     "scenarios:\r\n  a: {vms: [t], timeout: 5m, fast: true}\r\n",
     0},
    {"text in several scripts", "[1] c-printable",
     MORVEND_HEAD
     "release: {run: echo \xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x9a\x80}\n",
     0},
    {"indented sequence and compact nested mapping", "[185] ns-l-compact-mapping",
     MORVEND_HEAD "stages:\n- name: soak\n  run: ./soak\n  after: fast\n", 0},
    {"empty values and comments", "[79] s-l-comments",
     MORVEND_HEAD "  b:   # boot\n    vms:\n      - t\n    timeout: 5m\n    helper:\n# end\n", 0},
};

#undef MORVEND_HEAD

}  // namespace morvend_yaml_cases
