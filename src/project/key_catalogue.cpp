/*
 * Answers questions asked of the key catalogue's tables: a Form's pattern text and word list, and
 * a key's type in words. It also finds the place or key a path names, walking down from the file
 * record through record keys and the entries of maps and lists of records. placeAt and keyAt share
 * find, a linear search by name over a record's keys.
 */
#include "project/key_catalogue.hpp"

#include <algorithm>

namespace morvend::project::keys {

std::string_view Form::patternText() const {
  if (!pattern) return {};
  return (patterns().*pattern).pattern();
}

std::vector<std::string_view> Form::wordList() const {
  std::vector<std::string_view> out;
  if (!words) return out;
  // The empty text goes first, where ascending byte order puts it, and the loop skips an empty
  // word so it is not listed twice.
  if (emptyToo) out.emplace_back();
  for (const auto& w : vocabulary().*words) {
    if (!(emptyToo && w.empty())) out.emplace_back(w);
  }
  return out;
}

std::string typeText(const Key& k) {
  switch (k.kind) {
    case Kind::text:
      return "text";
    case Kind::integer:
      return "whole number";
    case Kind::boolean:
      return "true or false";
    case Kind::triState:
      return "true or false (absent: the lab's default)";
    case Kind::duration:
      return "duration (20m, 1h30m)";
    case Kind::textList:
      return "list of text";
    case Kind::textOrList:
      return "text or list of text";
    case Kind::textMap:
      return "map of names to text";
    case Kind::textListMap:
      return "map of names to lists of text";
    case Kind::textMapMap:
      return "map of names to maps of names to text";
    case Kind::record:
      return k.record ? std::string(k.record->title) : "mapping";
    case Kind::recordMap:
      return "map of names to " + std::string(k.entry);
    case Kind::recordList:
      return "list of " + std::string(k.entry);
  }
  // Reached only for a value outside the enumerators.
  return "";
}

const Key* find(const Record& record, std::string_view name) {
  auto it = std::find_if(record.keys.begin(), record.keys.end(),
                         [&](const Key& k) { return k.name == name; });
  return it == record.keys.end() ? nullptr : &*it;
}

std::optional<Place> placeAt(std::span<const std::string> path) {
  Place at{&file, file.title};
  // A mapping or list of records whose entry the next segment names.
  const Key* entries = nullptr;
  for (const auto& segment : path) {
    // The segment after a map or list of records is taken as an entry name or position without
    // checking it. For {"templates", "t", "usb_disks", "0"}, "t" enters vmTemplate and "0" enters
    // usbDisk.
    if (entries) {
      at = {entries->record, entries->entry};
      entries = nullptr;
      continue;
    }
    const Key* key = find(*at.record, segment);
    if (!key) return std::nullopt;
    switch (key->kind) {
      case Kind::record:
        at = {key->record, key->record->title};
        break;
      case Kind::recordMap:
      case Kind::recordList:
        entries = key;
        break;
      default:
        return std::nullopt;
    }
  }
  // A path that stops at a map or list of records, such as {"scenarios"}, names no single record.
  if (entries) return std::nullopt;
  return at;
}

const Key* keyAt(std::span<const std::string> path) {
  if (path.empty()) return nullptr;
  // For {"runner", "run"}, the place of {"runner"} is found first, and then its key "run".
  auto place = placeAt(path.first(path.size() - 1));
  return place ? find(*place->record, path.back()) : nullptr;
}

}  // namespace morvend::project::keys
