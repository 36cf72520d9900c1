#include "platform/error_text.h"

#include <string.h>

namespace parvello::platform {
namespace {

// strerror_r comes in two flavours; overloading picks whichever the C library declares.
[[maybe_unused]] const char* Message(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* Message(const char* result, const char*) { return result; }

}  // namespace

std::string ErrorText(int code) {
  char buffer[1024] = {};
  const char* text = Message(strerror_r(code, buffer, sizeof buffer), buffer);
  if (text && *text) return text;
  return "Unknown error " + std::to_string(code);
}

}  // namespace parvello::platform
