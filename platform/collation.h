// Locale-aware comparison of names without regard to case: an ICU collator
// of the user's locale at secondary strength (case ignored, accents kept).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace parvello::platform {

// The collation locale of the user: LC_ALL, LC_COLLATE or LANG, the first
// set, without its encoding ("de_DE.UTF-8" -> "de_DE"). The C and POSIX
// locales give "" (ICU's root collation; its en_US_POSIX would order by code
// point and not ignore case).
std::string CollationLocaleName();

// Threading: one Collator per thread.
class Collator {
 public:
  // The collator of `locale` ("" = root); the root collator when ICU does
  // not know the locale.
  explicit Collator(const std::string& locale = CollationLocaleName());
  ~Collator();
  Collator(Collator&&) noexcept;
  Collator& operator=(Collator&&) noexcept;

  // <0, 0, >0. Invalid UTF-8 compares as U+FFFD; still a strict weak order.
  int Compare(std::string_view a, std::string_view b) const;
  bool Less(std::string_view a, std::string_view b) const { return Compare(a, b) < 0; }

  // Appends the sort key of `text` (without its terminating zero) to `out`:
  // memcmp of two keys orders as Compare does.
  void AppendSortKey(std::string_view text, std::string& out) const;

 private:
  UCollator* collator_ = nullptr;
};

// The order of a collator over names of ASCII characters only, where it is
// that of one weight a character: sort keys of a byte a character, built
// without ICU, about ten times faster. Not comparable with a Collator's
// keys: a list takes these keys only if all its names are ASCII.
// Immutable once built, so shared by threads.
class AsciiCollation {
 public:
  // Of `locale` as a Collator opens it.
  explicit AsciiCollation(const std::string& locale);
  // Of the user's locale, built at the first call.
  static const AsciiCollation& OfUserLocale();

  // False where the locale orders ASCII in another way: it tailors ASCII
  // characters or contracts them ("ch" in Czech, "aa" in Danish), compares
  // digits as numbers or case on a level of its own, or tells characters
  // apart by more than their primary weight.
  bool Available() const { return available_; }

  // For an available collation: memcmp of two keys orders as
  // Collator::Compare does (ignorable characters have no byte). False, with
  // `out` as it was, where `text` is not all ASCII.
  bool AppendSortKey(std::string_view text, std::string& out) const;

 private:
  bool available_ = false;
  uint8_t rank_[128] = {};  // 0: ignorable
};

}  // namespace parvello::platform
