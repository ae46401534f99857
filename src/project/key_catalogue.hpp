#pragma once
// The keys of morvend.yaml, place by place. This is the one list of them: the
// loader decodes with it (a key that is not here is refused), `morvend schema`
// turns it into a JSON Schema, and an editor asks it what a key means and
// which keys may stand at a place. The tables are in key_tables.cpp.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "project/patterns.hpp"

namespace morvend::project::keys {

// The YAML 1.1 words that the loader reads as a boolean where the model
// declares one (and only there: a text keeps them as words).
inline constexpr std::string_view trueWords[] = {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON"};
inline constexpr std::string_view falseWords[] = {"n", "N", "no", "No", "NO", "off", "Off", "OFF"};

// The form of a duration text the loader reads (20m, 1h30m, 1.5h, -90s, 0).
inline constexpr std::string_view durationPattern =
    "^[-+]?(0|(([0-9]+(\\.[0-9]*)?|\\.[0-9]+)(ns|us|\u00b5s|\u03bcs|ms|s|m|h))+)$";

// What a key's value is, as the loader reads it.
enum class Kind {
  text,         // a scalar, read as text
  integer,      // a whole number: 3, -1, 0x10 (a quoted "3" is text, and refused)
  boolean,      // true or false; yes/no, on/off and y/n too
  triState,     // a boolean whose absence is told apart from false
  duration,     // a duration text such as 20m or 1h30m; 0 alone is zero
  textList,     // a list of text
  textOrList,   // a list of text, or one text standing for a list of one
  textMap,      // a mapping of names to text
  textListMap,  // a mapping of names to lists of text
  textMapMap,   // a mapping of names to mappings of names to text
  record,       // a mapping with the keys of a record
  recordMap,    // a mapping of names to records
  recordList,   // a list of records
};

// What the file itself defines that a value (or a mapping's names) must name.
enum class Refers { nothing, templateName, scenarioName, checkpointName, netName, vmRole, stage };

// What the rules ask of the form of one value alone; an empty part asks
// nothing. The patterns and words are the validator's own.
struct Form {
  const RE2 Patterns::*pattern = nullptr;
  const WordSet Vocabulary::*words = nullptr;
  bool emptyToo = false;  // the empty text passes besides the words
  // A number or true/false can be a sound value (a CPU type 486, a board
  // serial 1234), so the schema cannot ask for a string.
  bool numbersToo = false;
  std::optional<int64_t> min, max;  // an integer's range
  size_t minLength = 0, maxLength = 0;

  bool empty() const { return !pattern && !words && !min && !max && !minLength && !maxLength; }
  // The pattern's text (RE2 syntax, which the schema's readers share here).
  std::string_view patternText() const;
  // The words, in ascending byte order, the empty text among them when it passes.
  std::vector<std::string_view> wordList() const;
};

struct Record;

struct Key {
  std::string_view name;
  Kind kind = Kind::text;
  std::string_view description;    // one line, what the key means in its place
  std::string_view example;        // as written in the file, its own line(s) only
  Form value{};                    // each scalar: the value, a list's items, a map's values
  Form names{};                    // each name of a mapping (the inner ones, in a map of maps)
  const Record* record = nullptr;  // for record, recordMap and recordList
  // Items or entries at least and at most (0: no limit), and whether a
  // list's items differ: of each list or inner mapping in a mapping of them.
  size_t least = 0;
  size_t most = 0;
  bool unique = false;
  bool required = false;                // the rules fail the file without it
  Refers refers = Refers::nothing;      // what the values name
  Refers namesRefer = Refers::nothing;  // what a mapping's names name
  std::string_view entry;  // what one entry of a map or list of records is: "a checkpoint"
};

// The other written form of a record, besides the mapping of its keys.
enum class ShortForm {
  none,
  size,  // a bare size: 96M stands for {size: 96M}, plugged in
  off,   // the word off: the watch is switched off
};

struct Record {
  std::string_view type;   // as the loader's messages name it: "Scenario"
  std::string_view title;  // "a scenario"
  std::string_view description;
  std::span<const Key> keys;
  bool strict = true;  // a key that is not listed is refused (else ignored)
  ShortForm shortForm = ShortForm::none;
};

// The records, each the keys of one place of the file. A checkpoint is
// written with the keys of a scenario.
extern const Record file, build, runner, vmTemplate, usbDisk, watch, scenario, netOptions, keep,
    stage, release, trigger;

// The key's type in words, for a reader (an editor's hover): "list of
// text", "duration (20m, 1h30m)", "map of names to a scenario".
std::string typeText(const Key& key);

// The key of the record with that name, or null.
const Key* find(const Record& record, std::string_view name);

// A place of the file: the record whose keys are written there, and what the
// place is ("a checkpoint" holds the keys of a scenario).
struct Place {
  const Record* record = nullptr;
  std::string_view title;
};

// The place at a path of keys, names of entries and list positions:
// {} is the top level, {"scenarios", "boot"} a scenario, {"checkpoints",
// "base"} a checkpoint, {"templates", "t", "usb_disks", "0"} a USB disk, {"runner"}
// the runner. Nothing when the path does not lead into a record ({"scenarios"},
// {"project"}, or a key that is not known).
std::optional<Place> placeAt(std::span<const std::string> path);

// The key that the path's last segment names in the place of the rest:
// {"runner", "run"} and {"build", "run"} give two different keys. Null when
// the path is empty or leads nowhere.
const Key* keyAt(std::span<const std::string> path);

}  // namespace morvend::project::keys
