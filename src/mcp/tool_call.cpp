#include "mcp/tool_call.hpp"

namespace morvend {

void ToolCall::progress(int64_t done, int64_t total, const std::string& message) const {
  if (!progress_ || done <= sent_ || cancelled()) return;
  sent_ = done;
  progress_(done, total, message);
}

}  // namespace morvend
