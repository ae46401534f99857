// The key catalogue against the loader: every key of every place is one the
// loader decodes, of the kind the catalogue says, and nothing else is taken
// where the loader is strict; and what an editor asks of it.
#include <gtest/gtest.h>

#include <re2/re2.h>
#include <functional>

#include "cli/duration.hpp"
#include "project/decoder.hpp"
#include "project/key_catalogue.hpp"
#include "project/load.hpp"
#include "project/load_error.hpp"

using namespace morvend::project;
using keys::Kind;
using keys::Record;

namespace {

// Wraps the flow mapping of one place into a whole document that reaches it.
using Wrap = std::function<std::string(const std::string&)>;

// One place in the project file: its record, its dotted path from the root for messages, and the
// wrapper that builds a document reaching it.
struct Visit {
  const Record* record;
  std::string where;  // as a path, for the messages
  Wrap wrap;
};

// Every place of the file, a record reached through each key that holds one.
std::vector<Visit> places() {
  std::vector<Visit> out;
  // The walk is a std::function so the lambda can call itself on each key that holds a record.
  // Each such key gives a child place whose wrapper nests one level deeper.
  std::function<void(const Record&, const std::string&, const Wrap&)> walk =
      [&](const Record& r, const std::string& where, const Wrap& wrap) {
        out.push_back({&r, where, wrap});
        for (const auto& k : r.keys) {
          if (!k.record) continue;
          std::string name(k.name);
          Wrap inner;
          if (k.kind == Kind::record) {
            // Capturing by copy matters because the wrapper is stored in `out` and outlives this
            // pass's `name` and the caller's `wrap`. For a record the fragment nests as {name: m}.
            inner = [=](const std::string& m) { return wrap("{" + name + ": " + m + "}"); };
          } else if (k.kind == Kind::recordMap) {
            // A record map needs an entry key, so "x" is supplied: m becomes {name: {x: m}}.
            inner = [=](const std::string& m) { return wrap("{" + name + ": {x: " + m + "}}"); };
          } else {
            // Any other record-holding kind is taken as a list, and m becomes its single item.
            inner = [=](const std::string& m) { return wrap("{" + name + ": [" + m + "]}"); };
          }
          walk(*k.record, where + "." + name, inner);
        }
      };
  // The root wrapper returns the fragment unchanged, and the root's path is "", so child paths
  // begin with ".".
  walk(keys::file, "", [](const std::string& m) { return m; });
  return out;
}

// A value of the wrong kind for each kind, and what the loader says of it.
std::pair<std::string, std::string> wrongValue(const keys::Key& k) {
  // The type name is empty for keys without a record. Only the record kinds use it in their
  // messages.
  std::string type = k.record ? std::string(k.record->type) : "";
  switch (k.kind) {
    case Kind::text:
      return {"[a]", "cannot unmarshal !!seq into string"};
    case Kind::integer:
      return {"x", "cannot unmarshal !!str `x` into int"};
    case Kind::boolean:
    case Kind::triState:
      return {"x", "cannot unmarshal !!str `x` into bool"};
    case Kind::duration:
      return {"x", "bad duration \"x\""};
    case Kind::textList:
      return {"x", "cannot unmarshal !!str `x` into []string"};
    case Kind::textOrList:
      return {"{a: b}", "expected a string or a list of strings"};
    case Kind::textMap:
      return {"x", "cannot unmarshal !!str `x` into map[string]string"};
    case Kind::textListMap:
      return {"x", "cannot unmarshal !!str `x` into map[string][]string"};
    case Kind::textMapMap:
      return {"x", "cannot unmarshal !!str `x` into map[string]map[string]string"};
    case Kind::record:
      return {"x", "cannot unmarshal !!str `x` into " + type};
    case Kind::recordMap:
      return {"x", "cannot unmarshal !!str `x` into map[string]" + type};
    case Kind::recordList:
      return {"x", "cannot unmarshal !!str `x` into []" + type};
  }
  return {};
}

TEST(KeyCatalogue, TheLoaderDecodesEveryKeyOfEveryPlaceAsItsKindSays) {
  size_t probed = 0;
  for (const auto& place : places()) {
    for (const auto& k : place.record->keys) {
      std::string key = place.where + "." + std::string(k.name);
      // A null value must load for every key. loadError returns "(loaded)" when loading succeeds.
      EXPECT_EQ(project_test::loadError(place.wrap("{" + std::string(k.name) + ": null}")),
                "(loaded)")
          << key;
      auto [value, error] = wrongValue(k);
      std::string got =
          project_test::loadError(place.wrap("{" + std::string(k.name) + ": " + value + "}"));
      // Only a substring is required, because the loader adds position and context around the
      // cause.
      EXPECT_NE(got.find(error), std::string::npos) << key << ": " << got;
      ++probed;
    }
  }
  // The lower bound ensures that places() really walked the catalogue, not just a few records.
  EXPECT_GT(probed, 100u);
}

TEST(KeyCatalogue, OtherKeysAreRefusedExactlyWhereTheRecordIsStrict) {
  for (const auto& place : places()) {
    std::string got = project_test::loadError(place.wrap("{zz-unknown: null}"));
    // Strict records must refuse the unknown key with the YAML unmarshal message naming their
    // type. The others must load.
    if (place.record->strict) {
      EXPECT_EQ(got, "yaml: unmarshal errors:\n  line 1: field zz-unknown not found in type " +
                         std::string(place.record->type))
          << place.where;
    } else {
      EXPECT_EQ(got, "(loaded)") << place.where;
    }
  }
}

// A loader whose keys differ from its record's fails every file that writes
// the record, so that a drift shows at the first test.
TEST(KeyCatalogue, ADecoderWithOtherKeysThanItsRecordFails) {
  // The record lists keys a and b. Each decode call below gives the Decoder a different set of
  // fields for it.
  constexpr keys::Key two[] = {{.name = "a"}, {.name = "b"}};
  const Record record{.type = "Probe", .keys = two};
  auto tree = Tree::parse("{a: 1, b: 2}");
  ASSERT_TRUE(tree);
  std::string a, b;
  auto decode = [&](std::initializer_list<Decoder::Field> fields) {
    Decoder d(*tree);
    auto st = d.run([&](uint32_t root) { d.record(root, record, fields); });
    return st ? std::string("(decoded)") : st.error().text;
  };
  // textOf returns a field callback that writes "set" into the given string, which is bound by
  // reference through the init-capture.
  auto textOf = [&](std::string& out) { return [&d = out](uint32_t) { d = "set"; }; };
  EXPECT_EQ(decode({{"a", textOf(a)}, {"b", textOf(b)}}), "(decoded)");
  // A count mismatch is reported on its own, with one key decoded against two catalogued.
  EXPECT_EQ(decode({{"a", textOf(a)}}),
            "the loader decodes 1 keys of type Probe, the key catalogue lists 2");
  // When the counts match but the names differ, the catalogued key with no decoding is named: b,
  // not c.
  EXPECT_EQ(decode({{"a", textOf(a)}, {"c", textOf(b)}}),
            "the loader has no decoding for key b of type Probe");
}

TEST(KeyCatalogue, PlacesAndKeysAtAPath) {
  using Path = std::vector<std::string>;
  struct Case {
    Path path;
    std::string title;  // empty: no place
  } cases[] = {
      {{}, "the top level"},
      {{"runner"}, "the runner"},
      {{"scenarios", "boot"}, "a scenario"},
      {{"checkpoints", "base"}, "a checkpoint"},
      {{"checkpoints", "base", "keep"}, "a kept checkpoint"},
      {{"scenarios", "boot", "networks", "lan"}, "a network's options"},
      {{"templates", "t", "usb_disks", "0"}, "a USB disk"},
      {{"templates", "t", "watch", "panic"}, "a watch"},
      {{"stages", "1"}, "a custom stage"},
      {{"triggers", "release/*"}, "a trigger"},
      {{"scenarios"}, ""},
      {{"project"}, ""},
      {{"scenarios", "boot", "vms"}, ""},
      {{"bogus"}, ""},
  };
  for (const auto& c : cases) {
    // Map keys such as "scenarios" or "templates" name no place themselves; their entries do.
    // Unknown names give no place either.
    auto place = keys::placeAt(c.path);
    EXPECT_EQ(place ? std::string(place->title) : "", c.title) << testing::PrintToString(c.path);
  }
  const auto* build = keys::keyAt(Path{"build", "run"});
  const auto* runner = keys::keyAt(Path{"runner", "run"});
  ASSERT_TRUE(build && runner);
  // The same key name in two records can carry different descriptions.
  EXPECT_NE(build->description, runner->description);
  // Both paths must resolve to one and the same Key object, compared by pointer.
  EXPECT_EQ(keys::keyAt(Path{"checkpoints", "base", "vms"}),
            keys::keyAt(Path{"scenarios", "boot", "vms"}));
  EXPECT_EQ(keys::keyAt(Path{"scenarios"})->entry, "a scenario");
  EXPECT_EQ(keys::typeText(*keys::keyAt(Path{"scenarios", "boot", "after"})),
            "text or list of text");
  const auto* disks = keys::keyAt(Path{"templates", "t", "usb_disks"});
  EXPECT_EQ(keys::typeText(*disks), "list of " + std::string(disks->entry));
  // An empty path or a misspelt key gives nullptr.
  EXPECT_EQ(keys::keyAt(Path{}), nullptr);
  EXPECT_EQ(keys::keyAt(Path{"scenarios", "boot", "tmeout"}), nullptr);
}

TEST(KeyCatalogue, EveryKeyHasADescriptionAndAnExampleThatLoads) {
  for (const auto& place : places()) {
    for (const auto& k : place.record->keys) {
      std::string key = place.where + "." + std::string(k.name);
      EXPECT_FALSE(k.description.empty()) << key;
      EXPECT_TRUE(k.example.starts_with(std::string(k.name) + ":")) << key << ": " << k.example;
      // The example is written as it stands in its place.
      auto tree = Tree::parse(std::string(k.example) + "\n");
      ASSERT_TRUE(tree) << key << ": " << tree.error().text;
    }
  }
}

// For each text, the catalogue's duration pattern must match exactly when parseDuration accepts
// it. This covers signs, bare numbers, both micro signs, the empty string and stray blanks.
TEST(KeyCatalogue, TheDurationPatternTakesWhatTheLoaderReads) {
  RE2 re(std::string(keys::durationPattern));
  ASSERT_TRUE(re.ok()) << re.error();
  for (std::string text : {"20m", "1h30m", "1.5h", ".5s",       "5.s",       "-90s", "+2h", "0",
                           "-0",  "300ms", "10us", "10\u00b5s", "10\u03bcs", "1ns",  "20",  "",
                           "m",   "1.h.",  "1d",   "20 m",      "h1",        "--1m", "1m "}) {
    EXPECT_EQ(RE2::FullMatch(text, re), morvend::parseDuration(text).has_value())
        << '"' << text << '"';
  }
}

}  // namespace
