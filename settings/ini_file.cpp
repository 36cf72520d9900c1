/*
 * Holds an INI file as one text buffer and a list of line records, each a kind with an offset and
 * length into that buffer. Parse builds the records, and lookups cut names and values out of the
 * buffer when asked. Changes append new text to the buffer's end and then replace, insert or drop
 * records, so the order of the records, not of the buffer, is the order of the file. Text joins
 * the records again, and Save writes the result where the user's own links lead.
 */
#include "settings/ini_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/error_text.h"
#include "platform/whole_file.h"

namespace parvello::settings {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Folds only A to Z, whatever the locale, so the bytes of other UTF-8 characters compare exactly.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

// Calls fn(line) for each line of `text`, split at CR LF, LF or CR; a text
// ending in a line end yields a last, empty line.
template <typename Fn>
void SplitLines(std::string_view text, Fn fn) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    fn(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise yield an empty line between "a" and
    // "b" in "a\r\nb".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  fn(text.substr(start));
}

// Refuses what Parse would read back as something else: a key starting with '[' or ';' could
// become a header or a comment, one with '=' would be split too early, and a line break would
// start another line. A section name may not hold ']' because SectionName ends at the first one. A
// value may hold '=', since only the first on a line separates.
bool StorableKey(std::string_view section, std::string_view key, std::string_view value) {
  return !key.empty() && Trim(key) == key && key.find('=') == key.npos && key[0] != '[' &&
         key[0] != ';' && !HasLineBreak(key) && !HasLineBreak(value) && !HasLineBreak(section) &&
         section.find(']') == section.npos && Trim(section) == section;
}

// Where Save writes: the file at the end of the links from `path`, or why
// not there. An empty path without a refusal: the system failed.
struct Destination {
  std::string path;
  std::string refusal;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Resolves the links by hand, one lstat and readlink per step, so that the owner of each can be
// checked. Every link must belong to the effective user, and so must the file they lead to; a path
// that is no link is returned without an owner check.
Destination FollowOwnLinks(const std::string& path) {
  const uid_t user = geteuid();
  std::string current = path;
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0) {
      const int error = errno;
      if (error != ENOENT) return {};
      // Only `path` itself may be missing; a link to nothing is refused rather than its target
      // created.
      if (links == 0) return {path, {}};  // a new file
      return {
          {},
          Quoted(path) + " is a symbolic link to " + Quoted(current) + ", which does not exist."};
    }
    if (!S_ISLNK(st.st_mode)) {
      if (links > 0 && st.st_uid != user)
        return {{},
                Quoted(path) + " is a symbolic link to " + Quoted(current) +
                    ", which belongs to another user."};
      return {current, {}};
    }
    if (st.st_uid != user)
      return {{}, Quoted(current) + " is a symbolic link that belongs to another user."};
    // Ends a circle such as a link to itself: 40 links are followed, and a 41st is refused with
    // the system's text for ELOOP.
    if (links == 40) return {{}, Quoted(path) + ": " + platform::ErrorText(ELOOP)};
    std::string next(PATH_MAX, '\0');
    const ssize_t length = readlink(current.c_str(), next.data(), next.size());
    // readlink cuts a long target without an error, so a completely filled buffer counts as a
    // failure.
    if (length < 0 || static_cast<std::size_t>(length) == next.size()) return {};
    next.resize(static_cast<std::size_t>(length));
    // A relative link is relative to the folder that holds it.
    if (next.empty() || next[0] != '/') {
      const std::size_t slash = current.rfind('/');
      // With `current` "/home/u/a.ini" and target "cfg/b.ini", the first 8 characters, "/home/u/",
      // go in front. Without a slash in `current`, the target stays relative to the working
      // directory.
      if (slash != std::string::npos) next.insert(0, current, 0, slash + 1);
    }
    current = std::move(next);
  }
}

}  // namespace

IniFile::IniFile(std::string text) : text_(std::move(text)) { Parse(); }

// A failed read may leave part of the file in the buffer, so it is emptied. Parse runs even then,
// because the records of the earlier text would point into a buffer that no longer holds it.
LoadResult IniFile::Load(const std::string& path) {
  text_.clear();
  const int error = platform::ReadRegularFile(path, text_);
  if (error != 0) text_.clear();
  Parse();
  if (error == 0) return {LoadStatus::kRead, {}};
  if (error == platform::kFileMissing) return {LoadStatus::kMissing, {}};
  if (error == platform::kNotRegularFile)
    return {LoadStatus::kUnreadable, "it is not a regular file"};
  return {LoadStatus::kUnreadable, platform::ErrorText(error)};
}

SaveResult IniFile::Save(const std::string& path) const {
  const Destination destination = FollowOwnLinks(path);
  if (!destination.refusal.empty() || destination.path.empty()) return {false, destination.refusal};
  // The resolved path is written, not `path`: the atomic write replaces whatever stands at its
  // path, which would turn the user's link into a plain file.
  if (platform::WriteFileAtomically(destination.path, Text()) != 0) return {};
  return {true, {}};
}

// Classifies each line as a section header, a key or other. Nothing is dropped: comments, blank
// lines and lines it can't interpret, such as "=x" or a word without '=', become kOther and are
// written back by Text.
void IniFile::Parse() {
  lines_.clear();
  const std::size_t size = text_.size();
  byte_order_mark_ = std::string_view(text_).starts_with(kByteOrderMark);
  std::size_t pos = byte_order_mark_ ? kByteOrderMark.size() : 0;
  while (pos < size) {
    std::size_t end = pos;
    while (end < size && text_[end] != '\n' && text_[end] != '\r') ++end;

    const std::string_view trimmed = Trim(std::string_view(text_).substr(pos, end - pos));
    Kind kind = Kind::kOther;
    if (!trimmed.empty() && trimmed[0] == '[' && trimmed.find(']') != trimmed.npos) {
      kind = Kind::kSection;
    } else if (!trimmed.empty() && trimmed[0] != ';') {
      const std::size_t equals = trimmed.find('=');
      if (equals != trimmed.npos && !Trim(trimmed.substr(0, equals)).empty()) kind = Kind::kKey;
    }
    if (kind == Kind::kOther && !lines_.empty() && KindOf(lines_.back()) == Kind::kOther) {
      // A run of other lines shares one record, line ends between them included: "; a", an empty
      // line and "; b", separated by LF, make one record of length 8. Text splits it again.
      lines_.back().length = end - lines_.back().begin;
    } else {
      lines_.push_back(Line{pos, static_cast<uint8_t>(kind), end - pos});
    }

    if (end < size) end += text_[end] == '\r' && end + 1 < size && text_[end + 1] == '\n' ? 2 : 1;
    pos = end;
  }
}

// Writes every line with CR LF, whichever line end it was read with, and ends the last line too.
std::string IniFile::Text() const {
  std::string text;
  text.reserve(text_.size() + lines_.size() * 2);
  if (byte_order_mark_) text += kByteOrderMark;
  for (const Line& line : lines_) {
    SplitLines(View(line), [&](std::string_view piece) {
      text += piece;
      text += "\r\n";
    });
  }
  return text;
}

// The view points into text_, so it must not be used after Append, which may move the buffer.
std::string_view IniFile::View(const Line& line) const {
  return std::string_view(text_).substr(line.begin, line.length);
}

// Only for kSection records, where Parse has made sure of both brackets. What follows the first
// ']' is ignored: "[ a ] x" names "a".
std::string_view IniFile::SectionName(const Line& line) const {
  std::string_view text = Trim(View(line));
  text.remove_prefix(1);
  return Trim(text.substr(0, text.find(']')));
}

std::string_view IniFile::KeyName(const Line& line) const {
  const std::string_view text = View(line);
  return Trim(text.substr(0, text.find('=')));
}

// Splits at the first '=', as KeyName does: "a = b = c" is the key "a" with the value "b = c".
std::string_view IniFile::KeyValue(const Line& line) const {
  const std::string_view text = View(line);
  return Trim(text.substr(text.find('=') + 1));
}

// Adds text to the buffer only; the line exists once the caller puts the returned record into
// lines_. No line end is needed, as the record carries the length.
IniFile::Line IniFile::Append(Kind kind, std::string_view text) {
  const Line line{text_.size(), static_cast<uint8_t>(kind), text.size()};
  text_ += text;
  return line;
}

// Calls fn for every line, in order, telling whether it lies in `section`. The header counts as
// inside, a section that occurs several times matches each time, and lines before the first header
// are in none.
template <typename Fn>
void IniFile::ForEachLineOf(std::string_view section, Fn fn) const {
  bool inside = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (KindOf(lines_[i]) == Kind::kSection) inside = SameName(SectionName(lines_[i]), section);
    fn(i, inside);
  }
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (KindOf(line) != Kind::kSection) continue;
    const std::string_view name = SectionName(line);
    bool known = false;
    for (const auto& seen : names) known = known || SameName(seen, name);
    // Names that differ only in ASCII case count as one, listed in the spelling that comes first.
    if (!known) names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> names;
  for (const auto& [name, value] : KeyLines(section)) {
    bool known = false;
    for (const auto& seen : names) known = known || SameName(seen, name);
    if (!known) names.push_back(name);
  }
  return names;
}

// Repeated keys are all returned, in file order, unlike Keys, which lists each name once.
IniFile::Entries IniFile::KeyLines(std::string_view section) const {
  Entries entries;
  ForEachLineOf(section, [&](std::size_t i, bool inside) {
    if (inside && KindOf(lines_[i]) == Kind::kKey)
      entries.emplace_back(KeyName(lines_[i]), KeyValue(lines_[i]));
  });
  return entries;
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
  bool found = false;
  ForEachLineOf(section, [&](std::size_t i, bool inside) {
    found =
        found || (inside && KindOf(lines_[i]) == Kind::kKey && SameName(KeyName(lines_[i]), key));
  });
  return found;
}

// The first matching key wins, even across repeated sections. The default stands in only for a
// missing key: a line "a=" yields an empty value.
std::string IniFile::Value(std::string_view section, std::string_view key,
                           std::string_view default_value) const {
  // One past the last index, so it can equal no line found.
  const std::size_t none = lines_.size();
  std::size_t first = none;
  ForEachLineOf(section, [&](std::size_t i, bool inside) {
    if (first == none && inside && KindOf(lines_[i]) == Kind::kKey &&
        SameName(KeyName(lines_[i]), key))
      first = i;
  });
  return std::string(first == none ? default_value : KeyValue(lines_[first]));
}

// Changes the key line that Value would read, else adds one to the section's first occurrence,
// else adds the section at the end. False means that nothing was changed.
bool IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  if (!StorableKey(section, key, value)) return false;
  const std::size_t none = lines_.size();
  std::size_t existing = none, header = none;
  ForEachLineOf(section, [&](std::size_t i, bool inside) {
    if (!inside) return;
    if (header == none) header = i;
    if (existing == none && KindOf(lines_[i]) == Kind::kKey && SameName(KeyName(lines_[i]), key))
      existing = i;
  });
  if (existing != none) {
    // Copied because Append may move the buffer; it also keeps the file's spelling of the key, not
    // the caller's.
    const std::string name(KeyName(lines_[existing]));
    lines_[existing] = Append(Kind::kKey, name + "=" + std::string(value));
    return true;
  }
  if (header == none) {
    lines_.push_back(Append(Kind::kSection, "[" + std::string(section) + "]"));
    lines_.push_back(Append(Kind::kKey, std::string(key) + "=" + std::string(value)));
    return true;
  }
  // After the last key of the section's first occurrence, before its trailing comments.
  std::size_t after = header;
  // For "[s]", "a=1", "; note", "[t]" the header is 0 and `after` becomes 1, so the new key goes
  // in at index 2, above the note. Without keys it follows the header directly.
  for (std::size_t i = header + 1; i < lines_.size() && KindOf(lines_[i]) != Kind::kSection; ++i)
    if (KindOf(lines_[i]) == Kind::kKey) after = i;
  const Line line = Append(Kind::kKey, std::string(key) + "=" + std::string(value));
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1), line);
  return true;
}

// Drops each occurrence of the section with its header, keys and comments. Only records go; their
// text stays in the buffer, where nothing refers to it.
void IniFile::EraseSection(std::string_view section) {
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  ForEachLineOf(section, [&](std::size_t i, bool inside) {
    if (!inside) kept.push_back(lines_[i]);
  });
  lines_ = std::move(kept);
}

// The section moves to the end of the file and loses its comments. Entries that can't be stored
// are skipped, so a result below entries.size() tells that some were left out.
std::size_t IniFile::ReplaceSection(std::string_view section, const Entries& entries) {
  EraseSection(section);
  std::size_t stored = 0;
  for (const auto& [key, value] : entries) {
    if (!StorableKey(section, key, value)) continue;
    // The header is written with the first entry stored, so without a storable one the section is
    // simply gone.
    if (stored++ == 0) lines_.push_back(Append(Kind::kSection, "[" + std::string(section) + "]"));
    lines_.push_back(Append(Kind::kKey, key + "=" + value));
  }
  return stored;
}

}  // namespace parvello::settings
