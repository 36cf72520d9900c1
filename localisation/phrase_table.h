// The numbered phrase table: a built-in layer (the English catalogue) and a
// language layer (a language file), one text block shared by both.
//
// Threading: main thread only; no lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parvello::localisation {

class PhraseTable {
 public:
  PhraseTable(int32_t text_capacity, int32_t phrase_count);

  // On: SetPhrase replaces "&nbsp;" (any case) by a blank before storing.
  bool ConvertNbsp = false;

  // The language text of `index`, else the built-in one, else empty. The
  // view is valid until the next store; copy it at once.
  std::string_view GetPhrase(int32_t index) const;
  // Stores `text` (up to its first NUL) into `slot`: 0..PhraseCount-1 built-in,
  // PhraseCount + n the language text of phrase n. Other slots are ignored,
  // and so is a text the block cannot grow for (out of memory, or the block
  // would pass 2 GiB): the slot keeps what it held.
  void SetPhrase(int32_t slot, std::string_view text);
  // Reads a language file into the language layer. False, with the table
  // unchanged, when the file cannot be opened or read whole, or is not a
  // regular file (a FIFO or device would block or never end). A file that is
  // not valid UTF-8 is taken as Windows-1252 and converted.
  bool LoadLanguageFile(const std::string& file_name);
  // The parsing half of LoadLanguageFile: `bytes` is the whole file content.
  // One pass; line ends CR, LF or CR LF; "number=text" lines; others skipped.
  // False, with the table unchanged, only when there is no memory to convert
  // a Windows-1252 text.
  bool LoadLanguageText(std::string bytes);
  // Empties the language layer and drops superseded copies from the block.
  void RestoreDefaultPhrases();

  static std::string ReplaceNbsp(std::string_view text);
  // Backslash + 'n' becomes CR LF, in place.
  static void ExpandLineBreaks(std::string& text);

  int32_t PhraseCount() const { return phrase_count_; }
  int32_t TextUsed() const { return text_used_; }
  // The block's size as the table counts it: it grows by a text's length
  // plus 6000 whenever a text does not fit. (The memory behind it grows
  // geometrically, so many small stores cost linear time.)
  int32_t TextCapacity() const { return text_capacity_; }

 private:
  bool Store(int32_t slot, std::string_view text);

  std::vector<char> text_block_;
  int32_t text_used_ = 0;
  int32_t text_capacity_ = 0;
  int32_t phrase_count_ = 0;
  std::vector<int32_t> offsets_;  // 2 * phrase_count_ slots; 0 = unset
};

// The program's one phrase table, made with (9500, 3000) on first use.
PhraseTable& Translator();

// Translator().GetPhrase(index), copied.
std::string GetPhrase(int32_t index);

}  // namespace parvello::localisation
