// Locale-aware comparison of names without regard to case: an ICU collator
// of the user's locale at secondary strength (case ignored, accents kept).
#pragma once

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

}  // namespace parvello::platform
