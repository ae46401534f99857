// The place of a cursor in a project file as it is being typed, read from
// the lines alone: which mapping a key goes into, whose value is typed.
#include <gtest/gtest.h>

#include "cli/text.hpp"
#include "lsp/names.hpp"
#include "lsp/place.hpp"

using namespace morvend;

namespace {

// byte is an offset in bytes within its line, not a protocol column.
struct At {
  std::string text;  // without the cursor
  size_t line = 0;
  size_t byte = 0;
};

// The text with "@" standing for the cursor.
At cursor(std::string marked) {
  // For "ab\ncd@": at is 5, before is "ab\ncd", nl is 2, so line is 1 and byte is 5 - 2 - 1 = 2.
  size_t at = marked.find('@');
  std::string before = marked.substr(0, at);
  // Taking out the "@" leaves the text exactly as typed, so the cursor sits between the bytes
  // around it.
  At a{marked.erase(at, 1), 0, 0};
  size_t nl = before.rfind('\n');
  a.line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  a.byte = nl == std::string::npos ? at : at - nl - 1;
  return a;
}

std::string placeOf(const std::string& marked) {
  At a = cursor(marked);
  LineIndex lines(a.text);
  Outline outline(lines);
  // The cursor is put at the start of the word under it, so "proj@" is read from the start of
  // "proj". The place comes back as "key " or "value " plus the path joined by dots, with "-"
  // standing for a list item.
  Cursor p = cursorAt(lines, outline, a.line, wordAt(lines.line(a.line), a.byte).from);
  return std::string(p.kind == Cursor::Kind::key ? "key " : "value ") + join(p.path, ".");
}

// A scenario mapping at indent 4 that most cases extend, with a key or value still being typed.
const std::string head = "project: p\nscenarios:\n  boot:\n    vms: [t]\n";

TEST(LspPlace, FromTheLinesAboveAndTheFlowCollectionsOfTheLine) {
  struct Case {
    std::string marked;
    std::string place;
  } cases[] = {
      {"@", "key "},
      {"proj@", "key "},
      {"project: p\nre@", "key "},
      {head + "    tim@", "key scenarios.boot"},
      {head + "    @", "key scenarios.boot"},
      {head + "  @", "key scenarios"},
      {head + "    timeout: 5@", "value scenarios.boot.timeout"},
      {head + "    after: [a, @", "value scenarios.boot.after.-"},
      {head + "    after:\n      - a\n      - @", "value scenarios.boot.after.-"},
      {head + "  b: {vms: [t, @", "value scenarios.b.vms.-"},
      {head + "  b: {vms: [t], ti@", "key scenarios.b"},
      {head + "  b: {vms: [t], from: @", "value scenarios.b.from"},
      {head + "  b: {networks: {lan: {sub@", "key scenarios.b.networks.lan"},
      {head + "    networks:\n      lan:\n        dh@", "key scenarios.boot.networks.lan"},
      {"stages:\n  - name: soak\n    af@", "key stages.-"},
      {"stages:\n  - name: soak\n  - na@", "value stages.-"},
      {"stages:\n  - {name: soak, af@", "key stages.-"},
      {"stages:\n- name: soak\n  ru@", "key stages.-"},
      {"stages:\n- name: soak\n- na@", "value stages.-"},
      {"templates:\n  t:\n    usb_disks:\n      - size: 1G\n        plu@",
       "key templates.t.usb_disks.-"},
      {"build:\n  run: |\n    make\n    echo\n  arti@", "key build"},
      {"# a comment\nrunner:\n  # template: x\n\n  tem@", "key runner"},
  };
  // A failure shows the marked text, so the failing case can be found.
  for (const auto& c : cases) EXPECT_EQ(placeOf(c.marked), c.place) << c.marked;
}

TEST(LspPlace, NamesTheFileDefinesWhereANameIsExpected) {
  const std::string file =
      "templates:\n  web: {image: w}\n  db:\n    image: d\ncheckpoints:\n  base: {vms: [db]}\n"
      "scenarios:\n  boot:\n    vms: [web, db]\n    nets: [uplink, lan]\n  load:\n    nets:\n"
      "      - uplink\n      - dmz\n    timeout: 5m\n"
      "stages:\n  - name: soak\n  - {name: interop, run: x}\n";
  LineIndex lines(file);
  // One outline of the lines is shared by every namesAt call below.
  Outline outline(lines);
  auto names = [&](std::vector<std::string> path, bool key) {
    return join(namesAt(lines, outline, path, key), " ");
  };
  // A VM of a scenario is named from the file's templates, in the order they are defined.
  EXPECT_EQ(names({"scenarios", "boot", "vms", "-"}, false), "web db");
  EXPECT_EQ(names({"checkpoints", "base", "vms"}, false), "web db");
  EXPECT_EQ(names({"runner", "template"}, false), "");  // a template of the lab
  // Only the other scenarios are offered, so load's own name is left out.
  EXPECT_EQ(names({"scenarios", "load", "after", "-"}, false), "boot");
  EXPECT_EQ(names({"scenarios", "boot", "from"}, false), "base");
  // load's nets are written as a block list here, and they are still read.
  EXPECT_EQ(names({"scenarios", "load", "helper", "-"}, false), "uplink dmz");
  EXPECT_EQ(names({"scenarios", "boot", "runner_nets"}, false), "uplink lan");
  EXPECT_EQ(names({"scenarios", "boot", "networks"}, true), "uplink lan");
  EXPECT_EQ(names({"scenarios", "boot", "fw_cfg"}, true), "web db");
  // The expected names include some, such as "fast", that this file does not define.
  EXPECT_EQ(names({"stages", "-", "after"}, false), "fast soak interop");
  EXPECT_EQ(names({"triggers", "main", "until"}, false), "build fast full release soak interop");
  // A duration takes no names, and neither does a key of scenarios itself.
  EXPECT_EQ(names({"scenarios", "boot", "timeout"}, false), "");
  EXPECT_EQ(names({"scenarios"}, true), "");
}

}  // namespace
