#pragma once
#include <expected>
#include <string>

namespace morvend {

// What went wrong, in words for the user. `status` is the HTTP status when the
// error is a portal answer outside 2xx (the statusError case), else 0, so a
// caller can tell an answer from a transport failure.
struct Error {
  enum class Kind { plain, status, permanent, restart, stall };
  std::string text;
  int status = 0;
  Kind kind = Kind::plain;

  static Error plain(std::string t) { return Error{std::move(t), 0, Kind::plain}; }
  bool isStatus() const { return kind == Kind::status; }
};

template <class T>
using Result = std::expected<T, Error>;

// A result that carries no value, only success or an error.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected(Error::plain(std::move(text)));
}

}  // namespace morvend
