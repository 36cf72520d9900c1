// The system's message for an error number, as the user is shown it.
#pragma once

#include <string>

namespace parvello::platform {

// strerror_r's text for `code` in the user's message language; thread-safe.
// Never empty: an unknown code gives the system's "Unknown error N".
std::string ErrorText(int code);

}  // namespace parvello::platform
