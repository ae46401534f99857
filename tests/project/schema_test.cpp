// `morvend schema` against the loader: the schema has exactly the keys the
// loader decodes at each place, and refuses other keys exactly where the
// loader does. (tests/schema-check reads it with a real validator.)
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "cli/json.hpp"
#include "harness/run.hpp"
#include "project/key_catalogue.hpp"
#include "project/load.hpp"
#include "project/load_error.hpp"

using namespace morvend_test;
using morvend::Json;
using namespace morvend::project;

namespace {

// Runs the built binary with schema and parses what it prints. If the parse fails, the failure is
// recorded and an empty Json is returned, so callers go on without a schema.
Json printedSchema() {
  auto r = runMorvend({"schema"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto schema = morvend::parseJson(r.out);
  EXPECT_TRUE(schema) << r.out;
  return schema ? *schema : Json();
}

// The mapping of keys a definition describes: its own, or the mapping
// alternative of a short form.
const Json& mappingOf(const Json& schema, const Json& def) {
  // Follows one $ref into $defs by its last segment; for example, "#/$defs/Scenario" gives
  // Scenario. Then, for a oneOf, it takes the first alternative that has properties, such as a
  // mapping form beside a short string form.
  const Json* d = &def;
  if (d->contains("$ref")) {
    std::string ref = (*d)["$ref"];
    d = &schema["$defs"][ref.substr(ref.rfind('/') + 1)];
  }
  if (d->contains("oneOf")) {
    for (const auto& alt : (*d)["oneOf"]) {
      if (alt.contains("properties")) return alt;
    }
  }
  return *d;
}

using Wrap = std::function<std::string(const std::string&)>;

// Walks the schema's places, each with a document that reaches it, and
// checks each place against the loader and the key catalogue.
void walk(const Json& schema, const Json& place, const std::string& where, const Wrap& wrap,
          size_t& keysSeen) {
  // Turns where into the catalogue path. where starts with a dot, so the scan starts at 1. For
  // example, ".scenarios.x.vms" gives scenarios, x, vms, and the root "" gives an empty path.
  auto catalogue = keys::placeAt([&] {
    std::vector<std::string> path;
    for (size_t at = 1; at < where.size();) {
      size_t dot = where.find('.', at);
      path.push_back(where.substr(at, dot - at));
      at = dot == std::string::npos ? where.size() : dot + 1;
    }
    return path;
  }());
  ASSERT_TRUE(catalogue) << where;
  std::set<std::string> listed;
  for (const auto& k : catalogue->record->keys) listed.emplace(k.name);
  std::set<std::string> described;
  for (const auto& [key, value] : place["properties"].items()) {
    described.insert(key);
    ++keysSeen;
    // Every described key must load when given null at this place. wrap nests the one-key mapping
    // into a document that reaches the place from the root.
    EXPECT_EQ(project_test::loadError(wrap("{" + key + ": null}")), "(loaded)")
        << where << "." << key;
    const Json* inner = nullptr;
    Wrap next;
    // The name of an entry stands in the path as x (a map) or 0 (a list).
    std::string entry;
    // A key leads deeper in one of three shapes: a direct $ref, a map of named entries, or a list.
    // next wraps the inner mapping in the same shape, so the recursion keeps building one document
    // from the root.
    if (value.contains("$ref")) {
      inner = &value;
      next = [=](const std::string& m) { return wrap("{" + key + ": " + m + "}"); };
    } else if (value.contains("additionalProperties") &&
               value["additionalProperties"].contains("$ref")) {
      inner = &value["additionalProperties"];
      entry = ".x";
      next = [=](const std::string& m) { return wrap("{" + key + ": {x: " + m + "}}"); };
    } else if (value.contains("items") && value["items"].contains("$ref")) {
      inner = &value["items"];
      entry = ".0";
      next = [=](const std::string& m) { return wrap("{" + key + ": [" + m + "]}"); };
    }
    if (inner) {
      walk(schema, mappingOf(schema, *inner), where + "." + key + entry, next, keysSeen);
    }
  }
  // The schema and the key catalogue must list exactly the same keys at this place.
  EXPECT_EQ(described, listed) << where;
  // Where the schema forbids other keys, an unknown key must fail to load; anywhere else it must
  // load.
  bool strict = place.contains("additionalProperties") && place["additionalProperties"] == false;
  EXPECT_EQ(project_test::loadError(wrap("{zz-unknown: null}")) == "(loaded)", !strict) << where;
}

TEST(Schema, HasTheKeysTheLoaderDecodesAndRefusesOthersWhereItDoes) {
  Json schema = printedSchema();
  EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
  size_t keysSeen = 0;
  walk(
      schema, schema, "", [](const std::string& m) { return m; }, keysSeen);
  // Sets a floor on the keys visited, so a schema that the walk barely enters cannot pass.
  EXPECT_GT(keysSeen, 100u);
}

TEST(Schema, ShortFormsDescriptionsAndFormRules) {
  Json schema = printedSchema();
  const Json& scenario = schema["$defs"]["Scenario"]["properties"];
  EXPECT_EQ(scenario["after"]["anyOf"].size(), 2u) << "one text or a list";
  EXPECT_EQ(scenario["timeout"]["anyOf"][0]["pattern"], std::string(keys::durationPattern));
  // The enum allows an empty text and null besides the four names.
  EXPECT_EQ(scenario["on_fail"]["enum"],
            Json::parse(R"(["", "continue", "pause", "stop-run", "stop-scenario", null])"));
  EXPECT_EQ(schema["$defs"]["USBDisk"]["oneOf"][0],
            Json::parse(R"({"type": "string", "pattern": "^[0-9]+[MG]$"})"));
  EXPECT_EQ(schema["$defs"]["Watch"]["oneOf"][0], Json::parse(R"({"const": "off"})"));
  EXPECT_EQ(schema["properties"]["templates"]["propertyNames"]["pattern"], "^[a-z][a-z0-9-]*$");
  EXPECT_EQ(schema["required"],
            Json::parse(R"(["project", "repo", "build", "runner", "scenarios"])"));
  const Json& runner = schema["$defs"]["Runner"]["properties"];
  EXPECT_EQ(runner["cores"]["maximum"], 16);
  EXPECT_EQ(runner["run"]["description"],
            "The runner script, called once per scenario: it must pass $SCENARIO.");
  EXPECT_NE(schema["$defs"]["Build"]["properties"]["run"]["description"],
            runner["run"]["description"]);
}

TEST(Schema, TakesNoWords) {
  auto r = runMorvend({"schema", "morvend.yaml"});
  // An extra word is a usage error: exit code 2, nothing on standard output, and the usage line on
  // standard error.
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "usage: morvend schema\n");
}

}  // namespace
