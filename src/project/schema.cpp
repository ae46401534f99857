/*
 * Builds a JSON Schema document from the key catalogue and prints it. projectSchema turns the
 * top-level record into the root mapping. It gathers every nested record once into $defs, and keys
 * refer to those records by "$ref". valueSchema chooses a builder by each key's Kind. The text,
 * integer, boolean, duration, list and mapping builders share addStringRules and wordsOf for
 * patterns, lengths and enums. A record with a short form becomes oneOf that form or its mapping.
 * cmdSchema prints the result.
 */
#include "project/schema.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/output.hpp"
#include "project/key_catalogue.hpp"

namespace morvend::project {

namespace {

using keys::Form;
using keys::Key;
using keys::Kind;
using keys::Record;

// Records are referenced by their type name. $defs is keyed by the same name (see projectSchema),
// so two records with one type share one entry.
std::string defRef(const Record& r) {
  return "#/$defs/" + std::string(r.type);
}

// The form rules of a string: its pattern and lengths.
void addStringRules(Json& s, const Form& f) {
  if (f.pattern) s["pattern"] = f.patternText();
  if (f.minLength) s["minLength"] = f.minLength;
  if (f.maxLength) s["maxLength"] = f.maxLength;
}

// An enum of the form's words. nullToo adds JSON null, so a key with nothing after its colon still
// validates.
Json wordsOf(const Form& f, bool nullToo) {
  Json words = Json::array();
  for (auto w : f.wordList()) words.push_back(w);
  if (nullToo) words.push_back(nullptr);
  return Json{{"enum", words}};
}

// One scalar that the loader reads as text. Any scalar is text to the
// loader, but a value that must match a pattern with letters in it is a
// string to every YAML reader, so only those are asked to be strings.
Json textSchema(const Form& f, bool nullToo) {
  // A word list takes precedence: the schema becomes a plain enum, and no type or string rules are
  // added.
  if (f.words) return wordsOf(f, nullToo);
  Json types = Json::array({"string"});
  // Without a pattern, or when numbersToo is set, an unquoted 8080 or true is also accepted. Those
  // are a number and a boolean to YAML readers, but text to the loader.
  if (!f.pattern || f.numbersToo) {
    types.push_back("number");
    types.push_back("boolean");
  }
  if (nullToo) types.push_back("null");
  Json s{{"type", types}};
  addStringRules(s, f);
  return s;
}

// Accepts a real boolean or null, or any of the catalogue's true and false words as written.
Json booleanSchema() {
  Json words = Json::array();
  for (auto w : keys::trueWords) words.push_back(w);
  for (auto w : keys::falseWords) words.push_back(w);
  return Json{{"anyOf", Json::array({Json{{"type", Json::array({"boolean", "null"})}},
                                     Json{{"enum", words}}})}};
}

// A duration is a string matching durationPattern, the bare number 0, or null.
Json durationSchema() {
  return Json{{"anyOf", Json::array({Json{{"type", "string"}, {"pattern", keys::durationPattern}},
                                     Json{{"const", 0}}, Json{{"type", "null"}}})}};
}

Json integerSchema(const Form& f) {
  Json s{{"type", Json::array({"integer", "null"})}};
  if (f.min) s["minimum"] = *f.min;
  if (f.max) s["maximum"] = *f.max;
  return s;
}

// A mapping of names of the given form to values of the given schema.
Json mappingOf(const Form& names, size_t least, size_t most, Json values, bool nullToo) {
  Json s{{"type", nullToo ? Json::array({"object", "null"}) : Json("object")}};
  if (!names.empty()) {
    // Word-list names become an enum. Other names become strings with the form's pattern and
    // lengths.
    Json name = names.words ? wordsOf(names, false) : Json{{"type", "string"}};
    addStringRules(name, names);
    s["propertyNames"] = name;
  }
  if (least) s["minProperties"] = least;
  if (most) s["maxProperties"] = most;
  s["additionalProperties"] = std::move(values);
  return s;
}

// The item counts and uniqueness come from the key itself.
Json listOf(const Key& k, Json items, bool nullToo) {
  Json s{{"type", nullToo ? Json::array({"array", "null"}) : Json("array")}};
  s["items"] = std::move(items);
  if (k.least) s["minItems"] = k.least;
  if (k.most) s["maxItems"] = k.most;
  if (k.unique) s["uniqueItems"] = true;
  return s;
}

// The outer value may be null, because an empty key is null in YAML. Items inside lists and
// mappings get nullToo false, so an item may not be null.
Json valueSchema(const Key& k) {
  switch (k.kind) {
    case Kind::text:
      return textSchema(k.value, true);
    case Kind::integer:
      return integerSchema(k.value);
    case Kind::boolean:
    case Kind::triState:
      return booleanSchema();
    case Kind::duration:
      return durationSchema();
    case Kind::textList:
      return listOf(k, textSchema(k.value, false), true);
    // Either one text value, which may be null, or a list of them.
    case Kind::textOrList:
      return Json{{"anyOf", Json::array({textSchema(k.value, true),
                                         listOf(k, textSchema(k.value, false), false)})}};
    case Kind::textMap:
      return mappingOf(k.names, k.least, k.most, textSchema(k.value, false), true);
    case Kind::textListMap:  // the counts are of each list
      return mappingOf(k.names, 0, 0, listOf(k, textSchema(k.value, false), false), true);
    case Kind::textMapMap:  // the names and counts are of each inner mapping
      return mappingOf(
          {}, 0, 0, mappingOf(k.names, k.least, k.most, textSchema(k.value, false), false), true);
    case Kind::record:
      return Json{{"$ref", defRef(*k.record)}};
    case Kind::recordMap:
      return mappingOf(k.names, k.least, k.most, Json{{"$ref", defRef(*k.record)}}, true);
    case Kind::recordList:
      return listOf(k, Json{{"$ref", defRef(*k.record)}}, true);
  }
  // Reached only for a kind not in the switch; an empty schema accepts any value.
  return Json::object();
}

// The markdown description appends the key's example in a YAML code block. update then merges the
// value schema's keywords in beside the descriptions.
Json keySchema(const Key& k) {
  Json s{{"description", k.description}};
  s["markdownDescription"] =
      std::string(k.description) + "\n\n```yaml\n" + std::string(k.example) + "\n```";
  s.update(valueSchema(k));
  return s;
}

// The mapping of a record's keys; null stands for an empty one.
Json mappingSchema(const Record& r) {
  Json s{{"type", Json::array({"object", "null"})}};
  Json properties = Json::object();
  Json required = Json::array();
  for (const Key& k : r.keys) {
    properties[std::string(k.name)] = keySchema(k);
    if (k.required) required.push_back(k.name);
  }
  s["properties"] = properties;
  if (!required.empty()) s["required"] = required;
  // A strict record refuses keys it does not declare.
  if (r.strict) s["additionalProperties"] = false;
  return s;
}

// The size short form reuses the string rules of the record's own "size" key, so such a record
// must have that key. Null means no short form.
Json shortFormSchema(const Record& r) {
  switch (r.shortForm) {
    case keys::ShortForm::size: {
      Json size{{"type", "string"}};
      addStringRules(size, keys::find(r, "size")->value);
      return size;
    }
    case keys::ShortForm::off:
      return Json{{"const", "off"}};
    case keys::ShortForm::none:
      break;
  }
  return nullptr;
}

Json recordSchema(const Record& r) {
  Json s{{"description", r.description}};
  Json shortForm = shortFormSchema(r);
  if (shortForm.is_null()) {
    s.update(mappingSchema(r));
  } else {
    // oneOf holds because the short form is always a string, while the mapping is an object or
    // null, so no value matches both.
    s["oneOf"] = Json::array({shortForm, mappingSchema(r)});
  }
  return s;
}

// Every record below the top level, each once, in the order first met.
void collect(const Record& r, std::vector<const Record*>& out) {
  for (const Key& k : r.keys) {
    if (!k.record || std::find(out.begin(), out.end(), k.record) != out.end()) continue;
    out.push_back(k.record);
    collect(*k.record, out);
  }
}

}  // namespace

Json projectSchema() {
  Json s{{"$schema", "https://json-schema.org/draft/2020-12/schema"},
         {"title", "morvend.yaml"},
         {"description", keys::file.description}};
  Json top = mappingSchema(keys::file);
  // Overrides the mapping's ["object","null"]: the document itself must be a mapping.
  top["type"] = "object";
  s.update(top);
  std::vector<const Record*> records;
  collect(keys::file, records);
  Json defs = Json::object();
  for (const Record* r : records) defs[std::string(r->type)] = recordSchema(*r);
  s["$defs"] = defs;
  return s;
}

}  // namespace morvend::project

namespace morvend {

int cmdSchema(Context& ctx, const Words& words) {
  // The command takes no arguments. Any word prints usage and exits 2.
  if (!words.empty()) {
    err(ctx, "usage: morvend schema\n");
    return 2;
  }
  printJSON(ctx.io, project::projectSchema());
  return 0;
}

}  // namespace morvend
