// Sets the process's time zone for one test and puts the old one back after.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace parvello::testing {

class TimeZoneGuard {
 public:
  TimeZoneGuard() {
    if (const char* zone = getenv("TZ")) saved_ = zone;
  }
  ~TimeZoneGuard() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TimeZoneGuard(const TimeZoneGuard&) = delete;
  TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

  // A POSIX rule string ("CET-1CEST,M3.5.0,M10.5.0/3") needs no zone database.
  static void Set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

}  // namespace parvello::testing
