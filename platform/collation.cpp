/*
 * Picks a locale from the environment, opens an ICU collator for it and orders UTF-8 names in two
 * ways: directly, or through byte keys worth building when a name is compared many times. The
 * object owns the ICU handle and closes it once.
 */
#include "platform/collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <vector>

namespace parvello::platform {

std::string CollationLocaleName() {
  const char* value = nullptr;
  for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    value = std::getenv(var);
    // A variable set to an empty string counts as unset, so the next one is tried.
    if (value && *value) break;
    value = nullptr;
  }
  std::string name = value ? value : "";
  // Without '.' or '@' the whole name stays. Cutting first lets "C.UTF-8" be recognised as "C"
  // below.
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") name.clear();
  return name;
}

Collator::Collator(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  collator_ = ucol_open(locale.c_str(), &status);
  if (U_FAILURE(status)) {
    // ICU functions do nothing when handed a failed status, so it is reset before the second try.
    status = U_ZERO_ERROR;
    collator_ = ucol_open("", &status);
  }
  if (collator_) ucol_setStrength(collator_, UCOL_SECONDARY);
}

Collator::~Collator() {
  if (collator_) ucol_close(collator_);
}

Collator::Collator(Collator&& other) noexcept : collator_(other.collator_) {
  other.collator_ = nullptr;
}

Collator& Collator::operator=(Collator&& other) noexcept {
  // The old handle passes to `other`, whose destructor closes it.
  std::swap(collator_, other.collator_);
  return *this;
}

int Collator::Compare(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r =
      ucol_strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                       static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) return a.compare(b);
  return r == UCOL_LESS ? -1 : r == UCOL_EQUAL ? 0 : 1;
}

void Collator::AppendSortKey(std::string_view text, std::string& out) const {
  thread_local std::vector<UChar> utf16;
  // UTF-16 needs at most one unit per UTF-8 byte, plus the terminator. The buffer is kept per
  // thread to save allocations.
  utf16.resize(text.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) length = 0;
  const size_t base = out.size();
  // A first guess at the room: 10 units get 104 bytes. Text already in `out` stays before `base`.
  out.resize(base + 64 + 4 * static_cast<size_t>(length));
  int32_t needed = ucol_getSortKey(collator_, utf16.data(), length,
                                   reinterpret_cast<uint8_t*>(out.data() + base),
                                   static_cast<int32_t>(out.size() - base));
  // ICU returns the full key length even when the key did not fit, so one second call is enough.
  if (needed > static_cast<int32_t>(out.size() - base)) {
    out.resize(base + static_cast<size_t>(needed));
    needed = ucol_getSortKey(collator_, utf16.data(), length,
                             reinterpret_cast<uint8_t*>(out.data() + base), needed);
  }
  // The key's terminating zero is left off.
  out.resize(base + static_cast<size_t>(needed > 0 ? needed - 1 : 0));
}

}  // namespace parvello::platform
