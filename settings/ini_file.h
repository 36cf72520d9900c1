// A small INI reader and writer that keeps a file as its author left it: key
// order, other keys and sections, comments and unknown lines stay; only the
// lines a caller changes are rewritten.
//
// Reading: any line end (CR LF, LF, CR); a line "[name]" opens a section, a
// line with "=" is a key (name and value without surrounding blanks and tabs),
// a line beginning with ";" is a comment; anything else, NUL bytes and
// invalid UTF-8 included, is kept as it stands. Section and key names are
// compared without regard to ASCII case. A section that appears twice reads
// as one, in file order; of a key that appears twice the first counts.
// Writing: every line ends with CR LF.
//
// Cost: parsing is linear; each query or change walks the lines once. A line
// costs 16 bytes beside the text, and runs of lines that are neither keys nor
// sections count as one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parvello::settings {

enum class LoadStatus : uint8_t {
  kRead,
  kMissing,     // nothing there, or a folder on the way is a file
  kUnreadable,  // something is there that could not be read: not to be saved over
};

struct LoadResult {
  LoadStatus status = LoadStatus::kRead;
  std::string reason;  // for kUnreadable, why: the system's text or what stands there
};

struct SaveResult {
  bool saved = false;
  // Why the file was left alone on purpose, for the user to read; empty when
  // it was saved or when the system failed to write it.
  std::string refusal;
};

class IniFile {
 public:
  using Entries = std::vector<std::pair<std::string, std::string>>;

  IniFile() = default;
  explicit IniFile(std::string text);

  // Replaces the content with that of `path`; anything but a regular file
  // read whole leaves it empty. A FIFO in its place does not block.
  LoadResult Load(const std::string& path);
  // Writes the content to `path` through a temporary file in the same folder
  // renamed over it, so a failed write leaves the old file whole. A symbolic
  // link stays a link and the file it leads to is replaced, but only when
  // every link on the way and that file belong to the user running the
  // program: otherwise a link planted by someone else would have the program
  // rewrite any file of the user's. Such a link is refused (see SaveResult).
  SaveResult Save(const std::string& path) const;
  // The content as Save writes it.
  std::string Text() const;

  // Section names in file order, each once, as first spelt.
  std::vector<std::string> Sections() const;
  // Key names of `section` in file order, each once, as first spelt.
  std::vector<std::string> Keys(std::string_view section) const;
  // Every key line of `section` in file order, duplicates included.
  Entries KeyLines(std::string_view section) const;
  bool HasKey(std::string_view section, std::string_view key) const;
  // The value of the first `key` of `section`, or `default_value`.
  std::string Value(std::string_view section, std::string_view key,
                    std::string_view default_value = {}) const;

  // Sets the first `key` of `section` in its line, or adds the key after the
  // last key of the section, or adds the section at the end. False, and
  // nothing changed, when a text cannot stand in an INI line (a line break
  // anywhere, "=" or blanks around the key, "]" in the section, an empty key).
  bool SetValue(std::string_view section, std::string_view key, std::string_view value);
  // Removes every occurrence of `section` with all its lines, comments included.
  void EraseSection(std::string_view section);
  // EraseSection, then the section with `entries` at the end (nothing when
  // empty); entries that cannot be stored are left out. Returns how many were.
  std::size_t ReplaceSection(std::string_view section, const Entries& entries);

 private:
  enum class Kind : uint8_t { kOther, kSection, kKey };
  struct Line {
    uint64_t begin : 56;  // in text_
    uint64_t kind : 8;
    uint64_t length;  // a run of other lines includes the line ends between them
  };

  void Parse();
  std::string_view View(const Line& line) const;
  Kind KindOf(const Line& line) const { return static_cast<Kind>(line.kind); }
  std::string_view SectionName(const Line& line) const;
  std::string_view KeyName(const Line& line) const;
  std::string_view KeyValue(const Line& line) const;
  Line Append(Kind kind, std::string_view text);
  // Calls fn(index, in_section) for every line, in order.
  template <typename Fn>
  void ForEachLineOf(std::string_view section, Fn fn) const;

  std::string text_;  // the file's text, then the text of changed and added lines
  std::vector<Line> lines_;
  bool byte_order_mark_ = false;  // text_ begins with one, outside every line
};

}  // namespace parvello::settings
