#include "shell/text_forms.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/local_time.h"

namespace parvello::shell {
namespace {

constexpr char kUnknown[] = "unknown";

// The list shows four-digit years; ICU's short dates often carry two.
icu::UnicodeString WithFullYear(const icu::UnicodeString& pattern) {
  icu::UnicodeString result;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length();) {
    const char16_t c = pattern[i];
    if (c == u'\'') quoted = !quoted;
    if (quoted || c != u'y') {
      result += c;
      ++i;
      continue;
    }
    int32_t run = 0;
    while (i + run < pattern.length() && pattern[i + run] == u'y') ++run;
    result += run == 2 ? icu::UnicodeString(u"yyyy") : icu::UnicodeString(pattern, i, run);
    i += run;
  }
  return result;
}

// The letter of the pattern field that starts at `i`, or 0 for literal text.
char16_t FieldAt(const icu::UnicodeString& pattern, int32_t i, bool quoted) {
  const char16_t c = pattern[i];
  return !quoted && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) ? c : 0;
}

// A date pattern cut into its fields (runs of one letter outside quotes) and
// the literal text between them, quotes kept.
struct PatternPart {
  icu::UnicodeString text;
  char16_t field = 0;  // 0: literal text
};

std::vector<PatternPart> PatternParts(const icu::UnicodeString& pattern) {
  std::vector<PatternPart> parts;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t field = FieldAt(pattern, i, quoted);
    if (pattern[i] == u'\'') quoted = !quoted;
    if (parts.empty() || parts.back().field != field) parts.push_back({{}, field});
    parts.back().text += pattern[i];
  }
  return parts;
}

// A 12-hour clock: an hour field of 1-12 ('h') or 0-11 ('K').
bool IsTwelveHour(const std::vector<PatternPart>& parts) {
  for (const PatternPart& part : parts)
    if (part.field == u'h' || part.field == u'K') return true;
  return false;
}

// The pattern without its seconds field and the separator that joins it to
// the field before ("h:mm:ss a" -> "h:mm a", "a h:mm:ss" -> "a h:mm").
icu::UnicodeString WithoutSeconds(std::vector<PatternPart> parts) {
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].field != u's') continue;
    size_t first = i, last = i;
    if (i >= 2 && parts[i - 1].field == 0)
      first = i - 1;
    else if (i + 1 < parts.size() && parts[i + 1].field == 0)
      last = i + 1;  // seconds lead: the separator after them goes
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(first),
                parts.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    break;
  }
  icu::UnicodeString pattern;
  for (const PatternPart& part : parts) pattern += part.text;
  return pattern;
}

struct TimeForms {
  std::unique_ptr<icu::DateFormat> date;
  std::unique_ptr<icu::DateFormat> time;
  // 12-hour forms lose their seconds in the pattern; 24-hour texts lose their
  // last 3 characters (the separator and the seconds).
  bool twelve_hour = false;
};

icu::Locale IcuLocale(const std::string& name) {
  const std::string base = name.substr(0, name.find_first_of(".@"));
  if (base.empty() || base == "C" || base == "POSIX") return icu::Locale::getRoot();
  return icu::Locale::createCanonical(name.c_str());
}

const TimeForms& FormsFor(const std::string& locale_name) {
  thread_local std::map<std::string, TimeForms> cache;
  auto found = cache.find(locale_name);
  if (found != cache.end()) return found->second;

  const icu::Locale locale = IcuLocale(locale_name);
  TimeForms forms;
  forms.date.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
  forms.time.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(forms.date.get())) {
    icu::UnicodeString pattern;
    simple->applyPattern(WithFullYear(simple->toPattern(pattern)));
  }
  // Cutting the last 3 characters of a 12-hour time would take its AM/PM
  // mark, and morning and evening would read alike.
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(forms.time.get())) {
    icu::UnicodeString pattern;
    const std::vector<PatternPart> parts = PatternParts(simple->toPattern(pattern));
    forms.twelve_hour = IsTwelveHour(parts);
    if (forms.twelve_hour) simple->applyPattern(WithoutSeconds(parts));
  }
  // The local time is worked out beforehand (platform::FileTimeToLocal), so
  // the forms only print its fields.
  for (icu::DateFormat* form : {forms.date.get(), forms.time.get()})
    if (form) form->setTimeZone(*icu::TimeZone::getGMT());
  return cache.emplace(locale_name, std::move(forms)).first->second;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

UDate AsUDate(const platform::LocalTime& local) {
  const int64_t seconds = DaysFromCivil(local.year, local.month, local.day) * 86400 +
                          local.hour * 3600 + local.minute * 60 + local.second;
  return static_cast<UDate>(seconds * 1000 + local.millisecond);
}

std::string DropLastCharacters(icu::UnicodeString text, int32_t count) {
  if (text.countChar32() > count) text.truncate(text.moveIndex32(text.length(), -count));
  std::string utf8;
  return text.toUTF8String(utf8);
}

}  // namespace

const std::string& UserTimeLocale() {
  static const std::string locale = [] {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
      if (const char* value = std::getenv(variable); value && *value) return std::string(value);
    return std::string();
  }();
  return locale;
}

std::string FileTimeToText(uint64_t ticks) { return FileTimeToText(ticks, UserTimeLocale()); }

std::string FileTimeToText(uint64_t ticks, const std::string& locale) {
  platform::LocalTime local;
  if (!platform::FileTimeToLocal(ticks, local)) return kUnknown;
  const TimeForms& forms = FormsFor(locale);
  if (!forms.date || !forms.time) return kUnknown;

  const UDate date = AsUDate(local);
  icu::UnicodeString text;
  forms.date->format(date, text);
  // Midnight to the second shows the date alone, uncut (cutting would eat the date).
  if (local.hour == 0 && local.minute == 0 && local.second == 0) {
    std::string utf8;
    return text.toUTF8String(utf8);
  }
  text += u' ';
  forms.time->format(date, text);
  return DropLastCharacters(std::move(text), forms.twelve_hour ? 0 : 3);
}

std::string FormatNumberText(int64_t value) {
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string text = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
    text += digits[i];
  }
  return text;
}

std::string FormatSizeText(int64_t size) {
  struct Unit {
    int64_t divisor;
    const char* suffix;
  };
  static constexpr Unit kUnits[] = {{1073741824, " Gb"}, {1048576, " Mb"}, {1024, " Kb"}};
  for (const Unit& unit : kUnits)
    if (size > unit.divisor) return FormatNumberText(size / unit.divisor) + unit.suffix;
  return FormatNumberText(size);
}

std::string CrcText(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(crc));
  return text;
}

std::string DetailText(uint64_t ticks, int64_t size, uint32_t crc) {
  return "    " + FileTimeToText(ticks) + "  " + FormatSizeText(size) + "  " + CrcText(crc);
}

std::optional<int64_t> ParseSizeText(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  int shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'G':
      case 'g':
        shift = 30;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'B':
      case 'b':
        shift = 0;
        break;
      default:
        shift = -1;
    }
    if (shift >= 0) {
      text.remove_suffix(1);
      while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    }
  }
  if (text.empty()) return std::nullopt;
  constexpr int64_t kMax = INT64_MAX;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (kMax - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (shift > 0 && value > (kMax >> shift)) return std::nullopt;
  return shift > 0 ? value << shift : value;
}

}  // namespace parvello::shell
