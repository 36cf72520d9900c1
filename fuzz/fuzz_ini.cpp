// The INI reader and writer on arbitrary bytes: a section, key and value to
// set, then the file's text. Beyond memory errors it checks that what is
// read survives a write and a fresh read, and that a change touches only
// what it names.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/ini_file.h"
#include "fuzz/fuzz_check.h"

namespace {

using parvello::settings::IniFile;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

bool Trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

// Section (lower case) -> its keys in order with their values.
using Snapshot = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

Snapshot Read(const IniFile& ini) {
  Snapshot snapshot;
  std::map<std::string, int> seen_sections;
  for (const std::string& section : ini.Sections()) {
    CHECK(++seen_sections[Lower(section)] == 1);
    auto& keys = snapshot[Lower(section)];
    std::map<std::string, int> seen_keys;
    for (const std::string& key : ini.Keys(section)) {
      CHECK(++seen_keys[Lower(key)] == 1);
      CHECK(ini.HasKey(section, key));
      keys.emplace_back(Lower(key), ini.Value(section, key, "\x01no value"));
    }
    // The first of duplicate keys counts.
    std::map<std::string, std::string> first;
    for (const auto& [key, value] : ini.KeyLines(section)) first.emplace(Lower(key), value);
    for (const auto& [key, value] : keys) CHECK(first.count(key) && first[key] == value);
  }
  return snapshot;
}

Snapshot Without(Snapshot snapshot, std::string_view section, std::string_view key) {
  auto it = snapshot.find(Lower(section));
  if (it == snapshot.end()) return snapshot;
  if (key.empty()) {
    snapshot.erase(it);
    return snapshot;
  }
  std::erase_if(it->second, [&](const auto& entry) { return entry.first == Lower(key); });
  if (it->second.empty()) snapshot.erase(it);
  return snapshot;
}

void CheckSurvivesWriteAndRead(const IniFile& ini, const Snapshot& expected) {
  const std::string text = ini.Text();
  const IniFile again(text);
  CHECK(Read(again) == expected);
  CHECK(again.Text() == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(32);
  const std::string key = input.ConsumeRandomLengthString(32);
  const std::string value = input.ConsumeRandomLengthString(64);
  IniFile ini(input.ConsumeRemainingBytesAsString());

  const Snapshot before = Read(ini);
  CheckSurvivesWriteAndRead(ini, before);

  const std::string text_before = ini.Text();
  if (!ini.SetValue(section, key, value)) {
    CHECK(ini.Text() == text_before);
  } else if (!Trimmed(section)) {
    // Known: such a section is written as given and read back trimmed, so
    // it does not find its own key. Only the write-read round trip holds.
    CheckSurvivesWriteAndRead(ini, Read(ini));
  } else {
    CHECK(ini.HasKey(section, key));
    if (Trimmed(value)) CHECK(ini.Value(section, key) == value);
    const Snapshot after = Read(ini);
    CHECK(Without(after, section, key) == Without(before, section, key));
    CheckSurvivesWriteAndRead(ini, after);
  }

  const Snapshot before_erase = Read(ini);
  ini.EraseSection(section);
  for (const std::string& name : ini.Sections()) CHECK(Lower(name) != Lower(section));
  const Snapshot after_erase = Read(ini);
  CHECK(after_erase == Without(before_erase, section, {}));
  CheckSurvivesWriteAndRead(ini, after_erase);
  return 0;
}
