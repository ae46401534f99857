#pragma once
#include <string_view>

#include "cli/context.hpp"
#include "cli/error.hpp"

namespace morvend {

// PUTs bytes as application/octet-stream to the portal path, with the token
// but without the client header and the version notice. A 2xx answer is
// success; otherwise the error is the status line and the portal's message.
Status putRaw(Context& ctx, std::string_view path, std::string_view bytes);

}  // namespace morvend
