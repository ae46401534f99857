#pragma once
// What a key of the project file is, as an editor shows it, from the key
// catalogue.
#include <string>
#include <string_view>

#include "lsp/markup.hpp"
#include "project/key_catalogue.hpp"

namespace morvend {

// The kind of the key's value in a few words: "text", "list of text",
// "map of names to a scenario", with the words it takes and whether the
// rules require it.
std::string kindText(const project::keys::Key& k);

// The key and its place ("in the runner"), its kind, what it means and an
// example.
std::string keyHelp(const project::keys::Key& k, std::string_view placeTitle, Markup m);

// The name of an entry (a scenario's, a template's) and what it names.
std::string entryHelp(std::string_view name, const project::keys::Key& owner, Markup m);

}  // namespace morvend
