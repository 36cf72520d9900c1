#include "platform/collation.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace parvello::platform {
namespace {

// The collator of `locale` at secondary strength, root where ICU fails to
// open it; null only where ICU cannot open root either.
UCollator* OpenCollator(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(locale.c_str(), &status);
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    collator = ucol_open("", &status);
  }
  if (collator) ucol_setStrength(collator, UCOL_SECONDARY);
  return collator;
}

// Whether `set` holds an ASCII character or a string of them only.
bool HoldsAscii(const USet* set) {
  UChar text[64];
  const int32_t items = uset_getItemCount(set);
  for (int32_t i = 0; i < items; ++i) {
    UChar32 start = 0, end = 0;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uset_getItem(set, i, &start, &end, text, 64, &status);
    if (U_FAILURE(status)) return true;  // too long to look at: taken as met
    if (length == 0) {
      if (start < 0x80) return true;
    } else if (std::all_of(text, text + length, [](UChar c) { return c < 0x80; })) {
      return true;
    }
  }
  return false;
}

}  // namespace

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

Collator::Collator(const std::string& locale) : collator_(OpenCollator(locale)) {}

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
  const UCollationResult r = ucol_strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()),
                                              b.data(), static_cast<int32_t>(b.size()), &status);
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

AsciiCollation::AsciiCollation(const std::string& locale) {
  UCollator* secondary = OpenCollator(locale);
  UCollator* primary = OpenCollator(locale);
  UErrorCode status = U_ZERO_ERROR;
  USet* tailored = secondary ? ucol_getTailoredSet(secondary, &status) : nullptr;
  // Root orders ASCII by one weight a character (the tests hold it to that).
  // A locale may tailor ASCII characters, add contractions of them ("ch",
  // "aa"), compare digits as numbers, or case on a level of its own.
  auto off = [&](UColAttribute attribute) {
    return ucol_getAttribute(secondary, attribute, &status) == UCOL_OFF;
  };
  if (primary && tailored && U_SUCCESS(status) && !HoldsAscii(tailored) && off(UCOL_CASE_LEVEL) &&
      off(UCOL_NUMERIC_COLLATION) && U_SUCCESS(status)) {
    ucol_setStrength(primary, UCOL_PRIMARY);
    // The characters 1 to 127 and the empty text (index 0) in the
    // collator's order: equal neighbours share a rank, and those equal to
    // the empty text are ignorable. Neighbours that differ beyond their
    // primary weight would need a second level in the keys.
    UChar text[128][1];
    auto length = [](int c) { return c == 0 ? 0 : 1; };
    std::vector<int> order(128);
    for (int c = 0; c < 128; ++c) {
      order[c] = c;
      text[c][0] = static_cast<UChar>(c);
    }
    auto compare = [&](const UCollator* collator, int a, int b) {
      return ucol_strcoll(collator, text[a], length(a), text[b], length(b));
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(secondary, a, b) == UCOL_LESS; });
    available_ = true;
    uint8_t rank = 0;
    bool ignorable = true;  // the run of characters equal to the empty text
    for (size_t i = 0; i < order.size(); ++i) {
      if (i > 0 && compare(secondary, order[i - 1], order[i]) != UCOL_EQUAL) {
        if (compare(primary, order[i - 1], order[i]) == UCOL_EQUAL) available_ = false;
        ignorable = false;
        ++rank;
      }
      if (order[i] != 0) rank_[order[i]] = ignorable ? 0 : rank;
    }
  }
  if (tailored) uset_close(tailored);
  if (primary) ucol_close(primary);
  if (secondary) ucol_close(secondary);
  if (!available_) std::fill(std::begin(rank_), std::end(rank_), uint8_t{0});
}

const AsciiCollation& AsciiCollation::OfUserLocale() {
  static const AsciiCollation collation(CollationLocaleName());
  return collation;
}

bool AsciiCollation::AppendSortKey(std::string_view text, std::string& out) const {
  const size_t base = out.size();
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      out.resize(base);
      return false;
    }
    if (rank_[byte] != 0) out.push_back(static_cast<char>(rank_[byte]));
  }
  return true;
}

}  // namespace parvello::platform
