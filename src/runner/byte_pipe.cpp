/*
 * Hands bytes from a writer thread to a reader thread without copying them into a buffer. write
 * publishes a view of the caller's bytes and blocks until read has taken all of them or closeRead
 * ends the reading side. read waits for bytes or for closeWrite, which ends the stream with
 * end-of-data or with its error. All state is guarded by mu_, and cv_ wakes both sides.
 */
#include "runner/byte_pipe.hpp"

#include <cstring>

namespace morvend {

Status BytePipe::write(std::string_view bytes) {
  std::unique_lock lock(mu_);
  if (readClosed_) return std::unexpected(*readClosed_);
  pending_ = bytes;
  cv_.notify_all();
  cv_.wait(lock, [&] { return pending_.empty() || readClosed_; });
  if (pending_.empty()) return {};
  pending_ = {};
  return std::unexpected(readClosed_.value());
}

void BytePipe::closeWrite(Status result) {
  std::lock_guard lock(mu_);
  writeClosed_ = true;
  if (!result) writeError_ = result.error();
  cv_.notify_all();
}

Result<size_t> BytePipe::read(char* buf, size_t n) {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !pending_.empty() || writeClosed_; });
  if (pending_.empty()) {
    if (writeError_) return std::unexpected(*writeError_);
    return size_t{0};
  }
  size_t take = std::min(n, pending_.size());
  std::memcpy(buf, pending_.data(), take);
  pending_.remove_prefix(take);
  if (pending_.empty()) cv_.notify_all();
  return take;
}

void BytePipe::closeRead(Error why) {
  std::lock_guard lock(mu_);
  if (!readClosed_) readClosed_ = std::move(why);
  cv_.notify_all();
}

}  // namespace morvend
