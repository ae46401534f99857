#pragma once
// Reading JSON text in place, without building a tree: a tree of many small
// values takes several times the text's size, and a large answer only needs
// one piece of it at a time. Every function here expects text already known
// to be valid JSON (checked by the parser first).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvend {

// The members of a JSON object text, in the order written, each key decoded
// and each value as its raw text.
std::vector<std::pair<std::string, std::string_view>> rawMembers(std::string_view object);

// The items of a JSON array text, in order, each as its raw text; none when
// the text is not an array.
std::vector<std::string_view> rawElements(std::string_view array);

// Calls `each` with the raw text of every item of a JSON array text, in
// order, without a list of them all; nothing when the text is not an array.
void forEachElement(std::string_view array, const std::function<void(std::string_view)>& each);

// The number of items of a JSON array text; 0 when it is not an array.
size_t countElements(std::string_view array);

// The raw text of the member a record's field reads: the key exactly, else
// the first key equal to it without regard to case (as decodeJson finds it);
// of a key written twice, the last value.
const std::string_view* rawMember(
    const std::vector<std::pair<std::string, std::string_view>>& members, std::string_view key);

// The text without the JSON white space around it.
std::string_view trimJsonSpace(std::string_view text);

// The four characters JSON counts as space between its tokens.
inline bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace morvend
