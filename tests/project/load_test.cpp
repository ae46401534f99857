// Loading morvend.yaml: strict decoding, the short forms, line lookup and
// web ports.
#include <gtest/gtest.h>

#include "project/load.hpp"
#include "project/load_error.hpp"
#include "project/web_port.hpp"

using namespace morvend::project;

namespace {

struct ErrorCase {
  const char* name;
  const char* yaml;
  const char* error;
};

TEST(Load, FailsWithTheExactError) {
  const ErrorCase cases[] = {
      {"empty", "", "EOF"},
      {"comments only", "# nothing\n\n# here\n", "EOF"},
      {"syntax", "project: [a\n", "yaml: line 2: flow sequence without a closing bracket"},
      {"undeclared keys and wrong kinds, one per line in file order",
       "project: p\nbogus: 1\nparallel: three\nscenarios:\n  boot:\n    tmeout: 20m\n    fast: "
       "maybe\n",
       "yaml: unmarshal errors:\n"
       "  line 2: field bogus not found in type File\n"
       "  line 3: cannot unmarshal !!str `three` into int\n"
       "  line 6: field tmeout not found in type Scenario\n"
       "  line 7: cannot unmarshal !!str `maybe` into bool"},
      {"duplicate key in one mapping", "scenarios:\n  boot: {timeout: 1m}\n  boot: {timeout: 2m}\n",
       "yaml: unmarshal errors:\n  line 3: mapping key \"boot\" already defined at line 2"},
      {"a list where text is declared", "project: [a, b]\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string"},
      {"a quoted number where an integer is declared", "parallel: \"3\"\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `3` into int"},
      {"a document that is not a mapping", "just words\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `just words` into File"},
      {"duration without unit", "scenarios:\n  boot:\n    timeout: 20\n",
       "line 3: bad duration \"20\" (use e.g. 20m, 1h30m)"},
      {"watch other than off", "scenarios:\n  boot:\n    watch: {console: on}\n",
       "line 3: a watch is {serial: REGEX, on: fail|mark|event} or off"},
      {"usb disk as a list", "templates:\n  t:\n    usb_disks:\n      - [1G]\n",
       "line 4: a size (96M) or {size: 96M, plugged: false}"},
      {"after as a mapping", "scenarios:\n  boot:\n    after: {a: b}\n",
       "line 3: expected a string or a list of strings"},
      {"a short-form error stops decoding and comes alone",
       "bogus: 1\nscenarios:\n  boot:\n    timeout: 5\nalso: 2\n",
       "line 4: bad duration \"5\" (use e.g. 20m, 1h30m)"},
      {"a wrong kind inside a long form joins the list",
       "templates:\n  t:\n    usb_disks: [{size: [1G]}]\n    cores: x\n",
       "yaml: unmarshal errors:\n"
       "  line 3: cannot unmarshal !!seq into string\n"
       "  line 4: cannot unmarshal !!str `x` into int"},
  };
  for (const auto& c : cases) EXPECT_EQ(project_test::loadError(c.yaml), c.error) << c.name;
}

TEST(Load, DecodesTheShortFormsAndBooleans) {
  auto f = parse(R"(project: p
templates:
  t:
    firmware: uefi
    usb_disks: [96M, {size: 1G, plugged: false}, {size: 2G, plug: false}]
    disk_exec: yes
    swap: off
    caches: false
  u:
    firmware: [bios, uefi]
scenarios:
  boot:
    after: base
    timeout: 1h30m
    fast: on
    watch: {console: off, oops: {serial: "x", on: fail, extra: 1}}
    networks:
      lan: {dhcp: no}
  base:
    timeout:
    after: [a, b]
)");
  ASSERT_TRUE(f) << f.error().text;
  const Template& t = f->templates.at("t");
  EXPECT_EQ(t.firmware, (StringList{"uefi"}));
  EXPECT_EQ(f->templates.at("u").firmware, (StringList{"bios", "uefi"}));
  ASSERT_EQ(t.usbDisks.size(), 3u);
  EXPECT_EQ(t.usbDisks[0].size, "96M");
  EXPECT_TRUE(t.usbDisks[0].plugged);
  EXPECT_EQ(t.usbDisks[1].size, "1G");
  EXPECT_FALSE(t.usbDisks[1].plugged);
  EXPECT_TRUE(t.usbDisks[2].plugged) << "an unknown key in the long form is ignored";
  EXPECT_TRUE(t.diskExec);
  EXPECT_FALSE(t.swap);
  EXPECT_EQ(t.caches, std::optional<bool>(false));
  EXPECT_EQ(t.proxy, std::nullopt);
  const Scenario& boot = f->scenarios.at("boot");
  EXPECT_EQ(boot.after, (StringList{"base"}));
  EXPECT_EQ(boot.timeout, std::chrono::minutes(90));
  EXPECT_TRUE(boot.fast);
  EXPECT_TRUE(boot.watch.at("console").off);
  EXPECT_EQ(boot.watch.at("oops").serial, "x");
  EXPECT_EQ(boot.watch.at("oops").on, "fail");
  EXPECT_EQ(boot.networks.at("lan").dhcp, std::optional<bool>(false));
  EXPECT_EQ(f->scenarios.at("base").timeout.count(), 0);
  EXPECT_EQ(f->scenarios.at("base").after, (StringList{"a", "b"}));
}

TEST(Load, KeepsYaml11WordsAsTextWhereTextIsDeclared) {
  auto f = parse("project: yes\nrepo: off\nparallel: 0x10\n");
  ASSERT_TRUE(f) << f.error().text;
  EXPECT_EQ(f->project, "yes");
  EXPECT_EQ(f->repo, "off");
  EXPECT_EQ(f->parallel, 16);
}

// Single-quoted text is read from the file: '' is a quote, and line breaks
// fold into a space, or into newlines where empty lines follow, with the
// blanks around them dropped. Runs of '' once came out doubled.
TEST(Load, SingleQuotedTextUnescapesAndFolds) {
  struct Case {
    const char* yaml;
    const char* project;
  } cases[] = {
      {"project: 'plain'\n", "plain"},
      {"project: '  kept  '\n", "  kept  "},
      {"project: 'it''s'\n", "it's"},
      {"project: ''''''''''''\n", "'''''"},
      {"project: ''\n", ""},
      {"project: 'one\n  two'\n", "one two"},
      {"project: 'one  \n\n   two  '\n", "one\ntwo  "},
      {"project: 'one\n\n\n  two'\n", "one\n\ntwo"},
      {"project: 'x\r\n  y'\n", "x y"},
      {"project: '\n  a\n  '\n", " a "},
      {"project: !!str 'tag''ged'\n", "tag'ged"},
      {"project: &p 'é ''ü'''\nrepo: *p\n", "é 'ü'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto f = parse(c.yaml);
    ASSERT_TRUE(f) << f.error().text;
    EXPECT_EQ(f->project, c.project);
  }
}
// Double-quoted text is read from the file too: the library's reading of it
// took tens of bytes for every escape (a few MiB of \t grew to gigabytes)
// and lost a blank escaped just before a line break.
TEST(Load, DoubleQuotedTextUnescapesAndFolds) {
  struct Case {
    const char* yaml;
    std::string project;
  } cases[] = {
      {"project: \"plain\"\n", "plain"},
      {"project: \"tab\\there \\\\ \\\"q\\\" \\/\"\n", "tab\there \\ \"q\" /"},
      {"project: \"\\x41\\u00e9\\U0001F600\"\n", "A\xc3\xa9\xf0\x9f\x98\x80"},
      {"project: \"\\0\\a\\b\\e\\N\\_\\L\\P\"\n",
       std::string("\0\a\b\x1b\xc2\x85\xc2\xa0\xe2\x80\xa8\xe2\x80\xa9", 14)},
      {"project: \"one\n  two\"\n", "one two"},
      {"project: \"one  \n\n   two  \"\n", "one\ntwo  "},
      {"project: \"x\r\n  y\"\n", "x y"},
      {"project: \"make \\\n    release\"\n", "make release"},
      {"project: \"a\\\n\n  b\"\n", "a\nb"},
      {"project: \"a\\ \n  b\\\t\n  c\"\n", "a  b\t c"},
      {"project: \"folded \n  to a space,\t\n \n  to a line feed, or \t\\\n  \\ \tnon-content\"\n",
       "folded to a space,\nto a line feed, or \t \tnon-content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto f = parse(c.yaml);
    ASSERT_TRUE(f) << f.error().text;
    EXPECT_EQ(f->project, c.project);
  }
}

TEST(Load, ReadsOnlyTheFirstDocument) {
  auto f = parse("project: one\n---\nproject: two\nbogus: 1\n");
  ASSERT_TRUE(f) << f.error().text;
  EXPECT_EQ(f->project, "one");
}

TEST(Load, NullsAndAbsentSectionsLeaveZeroValues) {
  auto f = parse("project: ~\nrelease:\nscenarios:\n  boot:\n    keep:\n");
  ASSERT_TRUE(f) << f.error().text;
  EXPECT_EQ(f->project, "");
  EXPECT_FALSE(f->release.has_value());
  EXPECT_FALSE(f->scenarios.at("boot").keep.has_value());
  auto g = parse("release: {run: x}\ncheckpoints:\n  c:\n    keep: {}\n");
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->release.has_value());
  EXPECT_TRUE(g->checkpoints.at("c").keep.has_value());
}

TEST(Load, ExcessiveAliasingFailsInsteadOfExpanding) {
  // 2,000 scenarios that all alias one scenario of 2,000 VMs would decode
  // into four million names from a file of 60 KiB.
  std::string yaml = "scenarios:\n  s0: &s\n    vms: [";
  for (int i = 0; i < 2000; ++i) yaml += (i ? ", v" : "v") + std::to_string(i);
  yaml += "]\n";
  for (int i = 1; i < 2000; ++i) yaml += "  s" + std::to_string(i) + ": *s\n";
  auto f = parse(yaml);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().text, "yaml: document contains excessive aliasing");

  // A few scenarios sharing a block is what anchors are for.
  auto g = parse("scenarios:\n  a: &s {vms: [x, y], timeout: 5m}\n  b: *s\n  c: *s\n");
  ASSERT_TRUE(g) << g.error().text;
  EXPECT_EQ(g->scenarios.at("c").vms, (std::vector<std::string>{"x", "y"}));
}

// The budget follows what aliases add to the decoded tree, not the size of
// the file: ordinary sharing of a large block loads, an exponential bomb is
// refused before it grows.
TEST(Load, AliasesLoadSharedBlocksAndRefuseBombs) {
  // One scenario of 32 watches shared by 60 scenarios: 110 lines.
  std::string shared = "scenarios:\n  s0: &s\n    timeout: 5m\n    vms: [t]\n    watch:\n";
  for (int w = 0; w < 32; ++w) {
    shared += "      w" + std::to_string(w) + ": {serial: \"oops " + std::to_string(w) +
              "\", on: fail}\n";
  }
  for (int i = 1; i < 60; ++i) shared += "  s" + std::to_string(i) + ": *s\n";
  auto f = parse(shared);
  ASSERT_TRUE(f) << f.error().text;
  EXPECT_EQ(f->scenarios.size(), 60u);
  EXPECT_EQ(f->scenarios.at("s59").watch.size(), 32u);
  EXPECT_EQ(f->scenarios.at("s59").watch.at("w31").serial, "oops 31");

  // One list of 100 packages shared by 150 templates.
  std::string packages = "templates:\n  t0:\n    template: base\n    packages: &p\n";
  for (int p = 0; p < 100; ++p) packages += "      - pkg" + std::to_string(p) + "\n";
  for (int t = 1; t < 150; ++t) {
    packages += "  t" + std::to_string(t) + ": {template: base, packages: *p}\n";
  }
  auto g = parse(packages);
  ASSERT_TRUE(g) << g.error().text;
  EXPECT_EQ(g->templates.at("t149").packages.size(), 100u);
  EXPECT_EQ(g->templates.at("t149").packages.back(), "pkg99");

  // Three levels of a thousand aliases each would decode a billion entries
  // from a file of 30 KiB: scenarios of fw_cfg roles of fw_cfg entries.
  std::string bomb = "scenarios:\n  s0: &s\n    fw_cfg:\n      r0: &f {";
  for (int e = 0; e < 1000; ++e) bomb += (e ? ", opt/e" : "opt/e") + std::to_string(e) + ": x";
  bomb += "}\n";
  for (int r = 1; r < 1000; ++r) bomb += "      r" + std::to_string(r) + ": *f\n";
  for (int s = 1; s < 1000; ++s) bomb += "  s" + std::to_string(s) + ": *s\n";
  auto b = parse(bomb);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().text, "yaml: document contains excessive aliasing");

  // The classic one, nine levels of nine, under keys the model does not
  // declare: the unknown keys are reported and nothing is expanded.
  std::string laughs = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (char c = 'b'; c <= 'i'; ++c) {
    std::string prev(1, char(c - 1));
    laughs += std::string(1, c) + ": &" + c + " [*" + prev;
    for (int k = 1; k < 9; ++k) laughs += ", *" + prev;
    laughs += "]\n";
  }
  laughs += "matrix: {arch: *i}\n";
  auto l = parse(laughs);
  ASSERT_FALSE(l);
  EXPECT_TRUE(l.error().text.starts_with("yaml: unmarshal errors:\n  line 1: field a not found"))
      << l.error().text;
}

// Few aliases of one long scalar copy as much as many aliases of short
// ones: what aliases bring is counted in bytes too.
TEST(Load, AliasesOfLongTextAreCountedInBytes) {
  auto file = [](int aliases) {
    std::string yaml = "project: &big " + std::string(512 * 1024, 'x') + "\nmatrix:\n  k: [";
    for (int i = 0; i < aliases; ++i) yaml += i ? ", *big" : "*big";
    return yaml + "]\n";
  };
  auto bomb = parse(file(100));
  ASSERT_FALSE(bomb);
  EXPECT_EQ(bomb.error().text, "yaml: document contains excessive aliasing");
  auto shared = parse(file(8));
  ASSERT_TRUE(shared) << shared.error().text;
  EXPECT_EQ(shared->matrix.at("k").size(), 8u);
}

// The tree of a document is bounded too: a file of a few MiB can hold
// millions of one-letter nodes.
TEST(Load, ADocumentOfTooManyNodesIsRefused) {
  std::string yaml = "matrix:\n  k: [a";
  for (size_t i = 0; i < Tree::nodesMax; ++i) yaml += ",a";
  auto f = parse(yaml + "]\n");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().text,
            "yaml: line 2: more than 500000 nodes, far more than a project file has");
}

// `<<` merged a mapping into another in YAML 1.1; YAML 1.2 has no such key,
// and the loader keeps every key where the file wrote it, so a merge is
// refused at its line rather than read as something the file does not say.
TEST(Load, MergeKeysAreRefusedAtTheirLine) {
  auto f = parse(
      "scenarios:\n  base: &b {vms: [t], timeout: 5m}\n  boot:\n    <<: *b\n    fast: true\n"
      "templates:\n  t: {image: x, fw_cfg: {<<: {opt/a: b}}}\n");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().text,
            "yaml: unmarshal errors:\n"
            "  line 4: merge keys (<<) are not supported: write the keys out, or alias the whole "
            "entry (name: *anchor)\n"
            "  line 7: merge keys (<<) are not supported: write the keys out, or alias the whole "
            "entry (name: *anchor)");
  // A quoted "<<" is an ordinary key.
  auto g = parse("templates:\n  t: {image: x, fw_cfg: {\"<<\": b}}\n");
  ASSERT_TRUE(g) << g.error().text;
  EXPECT_EQ(g->templates.at("t").fwCfg.at("<<"), "b");
}

TEST(Load, MissingFileNamesThePath) {
  auto f = load("/nonexistent/morvend.yaml");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().text, "open /nonexistent/morvend.yaml: no such file or directory");
}

TEST(Line, FollowsThePathToTheDeepestSegmentFound) {
  auto g = parse(R"(project: p
stages:
  - name: a
    run: x
  - name: b
    run: y
scenarios:
  boot:
    networks:
      lan:
        subnet: 10.0.0.0/8
    paths: [a]
    after: &x [q]
  other:
    after: *x
)");
  ASSERT_TRUE(g) << g.error().text;
  struct Case {
    std::vector<std::string> path;
    int line;
  };
  const Case cases[] = {
      {{}, 1},
      {{"stages", "1"}, 5},
      {{"stages", "2"}, 2},
      {{"stages", "-1"}, 2},
      {{"stages", "x"}, 2},
      {{"stages", "1", "run"}, 6},
      {{"scenarios", "boot", "networks", "lan", "subnet"}, 11},
      {{"scenarios", "boot", "networks", "wan", "subnet"}, 9},
      {{"scenarios", "boot", "paths[3]"}, 8},
      {{"project", "deeper"}, 1},
      {{"scenarios", "other", "after", "0"}, 15},  // an alias is not walked into
  };
  for (const auto& c : cases) {
    EXPECT_EQ(g->line(c.path), c.line) << testing::PrintToString(c.path);
  }
  File none;
  EXPECT_EQ(none.line({"project"}), 0);
}

TEST(Line, AnEmptyItemStandsOnTheLineOfItsDash) {
  // The parser places an empty value at the token after it; the item's
  // problems must still point at its own line, not at the next item.
  auto f = parse("stages:\n  -\n\n  # between\n  - {name: b}\n  - ~\n  - null\n  -\n# end\n");
  ASSERT_TRUE(f) << f.error().text;
  EXPECT_EQ(f->line({"stages", "0"}), 2);
  EXPECT_EQ(f->line({"stages", "1"}), 5);
  EXPECT_EQ(f->line({"stages", "2"}), 6);
  EXPECT_EQ(f->line({"stages", "3"}), 7);
  EXPECT_EQ(f->line({"stages", "4"}), 8);
  auto g = parse("stages:\n  - {name: a, run: x}\n  -");
  ASSERT_TRUE(g) << g.error().text;
  EXPECT_EQ(g->line({"stages", "1"}), 3);
}

TEST(Line, LargeMappingsFindTheFirstOfEachKey) {
  std::string yaml = "scenarios:\n";
  for (int i = 0; i < 100; ++i) yaml += "  s" + std::to_string(i) + ": {timeout: 1m}\n";
  auto f = parse(yaml);
  ASSERT_TRUE(f) << f.error().text;
  EXPECT_EQ(f->line({"scenarios", "s0"}), 2);
  EXPECT_EQ(f->line({"scenarios", "s99", "timeout"}), 101);
  EXPECT_EQ(f->line({"scenarios", "s100"}), 1);
}

TEST(WebPort, ParsesAndRefuses) {
  struct Case {
    const char* entry;
    const char* name;
    bool https;
    int port;
    const char* error;
  };
  const Case cases[] = {
      {"https:8443", "", true, 8443, nullptr},
      {"ui=http:8080", "ui", false, 8080, nullptr},
      {"=http:80", "", false, 80, nullptr},
      {"a=b=http:1", "a", false, 0,
       "web port \"b=http:1\": use [name=]http:port or [name=]https:port"},
      {"http:0", "", false, 0, "web port \"http:0\": port 1 to 65535"},
      {"ui=http:70000", "", false, 0, "web port \"http:70000\": port 1 to 65535"},
      {"ui=http:", "", false, 0, "web port \"http:\": port 1 to 65535"},
      {"ui=http:8x", "", false, 0, "web port \"http:8x\": port 1 to 65535"},
      {"ui=ftp:21", "", false, 0, "web port \"ftp:21\": use [name=]http:port or [name=]https:port"},
      {"8080", "", false, 0, "web port \"8080\": use [name=]http:port or [name=]https:port"},
  };
  for (const auto& c : cases) {
    auto w = parseWebPort(c.entry);
    if (c.error) {
      ASSERT_FALSE(w) << c.entry;
      EXPECT_EQ(w.error().text, c.error);
    } else {
      ASSERT_TRUE(w) << c.entry << ": " << w.error().text;
      EXPECT_EQ(w->name, c.name);
      EXPECT_EQ(w->https, c.https);
      EXPECT_EQ(w->port, c.port);
    }
  }
}

TEST(DurationJson, UsesHoursMinutesSeconds) {
  EXPECT_EQ(durationJson(std::chrono::minutes(20)), "\"20m0s\"");
  EXPECT_EQ(durationJson(std::chrono::minutes(90)), "\"1h30m0s\"");
}

}  // namespace
