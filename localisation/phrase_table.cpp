/*
 * Keeps numbered texts as NUL-terminated strings in one growing block, with an offset per slot:
 * the first half of the slots is the built-in layer, the second half the language layer. Writes
 * from outside go through SetPhrase, which cleans the text and hands it to Store; LoadLanguageText
 * feeds it the parsed lines of a file. Store only appends, so a replaced text stays in the block
 * until RestoreDefaultPhrases copies the built-in texts to a new one. GetPhrase returns views into
 * the block, which growth or a restore makes invalid.
 */
#include "localisation/phrase_table.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "localisation/text_encoding.h"
#include "platform/utf8.h"
#include "platform/whole_file.h"

namespace parvello::localisation {
namespace {

// Offsets are int32_t, so the block may not grow past what they can address; the sums are done in
// 64 bits and cannot overflow before the check.
constexpr int64_t kMaxBlock = std::numeric_limits<int32_t>::max();
constexpr int32_t kGrowthExtra = 6000;

// Two bytes replace two bytes, so the length stays the same and the work can be done in place.
void ExpandLineBreaksIn(char* begin, char* end) {
  for (char* p = begin; p + 1 < end; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      p[0] = '\r';
      p[1] = '\n';
      ++p;
    }
  }
}

bool IsNbspAt(std::string_view text, size_t pos) {
  static constexpr std::string_view kNbsp = "&nbsp;";
  if (text.size() - pos < kNbsp.size()) return false;
  for (size_t i = 0; i < kNbsp.size(); ++i) {
    char c = text[pos + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kNbsp[i]) return false;
  }
  return true;
}

}  // namespace

PhraseTable::PhraseTable(int32_t text_capacity, int32_t phrase_count)
    : text_block_(static_cast<size_t>(std::max(text_capacity, 0))),
      text_capacity_(std::max(text_capacity, 0)),
      phrase_count_(std::max(phrase_count, 0)),
      offsets_(2 * static_cast<size_t>(phrase_count_), 0) {
  // Puts an empty text at offset 0, so that later texts start at 1 or above and offset 0 can mean
  // "unset".
  SetPhrase(0, {});
}

std::string_view PhraseTable::GetPhrase(int32_t index) const {
  if (index < 0 || index >= phrase_count_) return {};
  // An empty language text ("12=") has a nonzero offset too, so it hides the built-in text instead
  // of falling back to it.
  int32_t offset = offsets_[phrase_count_ + index];
  if (offset == 0) offset = offsets_[index];
  if (offset == 0) return {};
  return std::string_view(text_block_.data() + offset);
}

void PhraseTable::SetPhrase(int32_t slot, std::string_view text) {
  if (slot < 0 || static_cast<size_t>(slot) >= offsets_.size()) return;
  text = text.substr(0, text.find('\0'));
  try {
    // std::less orders pointers into unrelated arrays, for which the built-in < gives no
    // guaranteed result.
    const std::less<const char*> before;
    if (ConvertNbsp && !text.empty()) {
      Store(slot, ReplaceNbsp(text));
    } else if (!before(text.data(), text_block_.data()) &&
               before(text.data(), text_block_.data() + text_block_.size())) {
      Store(slot, std::string(text));  // a text of the block itself: growing would move it
    } else {
      Store(slot, text);
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the slot keeps its text.
  }
}

// `text` must not lie in this table's own block, since growing may move it. Example: with capacity
// 9500, 9400 used and a text of 200, 9601 bytes are needed and the capacity becomes 9500 + 200 +
// 6000 = 15700. Members change only after the memory has been obtained, so a bad_alloc leaves the
// table as it was.
bool PhraseTable::Store(int32_t slot, std::string_view text) {
  const int64_t length = static_cast<int64_t>(text.size());
  const int64_t needed = text_used_ + length + 1;
  if (needed > kMaxBlock) return false;
  if (needed > text_capacity_) {
    const int64_t capacity = std::min(text_capacity_ + length + kGrowthExtra, kMaxBlock);
    // The counted capacity grows by the text's length plus 6000 (thousands
    // of short texts mean thousands of steps); the memory grows by doubling
    // so that the steps cost linear time, not quadratic.
    if (static_cast<size_t>(capacity) > text_block_.capacity()) {
      text_block_.reserve(static_cast<size_t>(
          std::min(std::max<int64_t>(capacity, 2 * static_cast<int64_t>(text_block_.capacity())),
                   kMaxBlock)));
    }
    text_block_.resize(static_cast<size_t>(capacity));
    text_capacity_ = static_cast<int32_t>(capacity);
  }
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!text.empty()) std::memcpy(text_block_.data() + text_used_, text.data(), text.size());
  text_block_[text_used_ + length] = '\0';
  offsets_[slot] = text_used_;
  text_used_ = static_cast<int32_t>(needed);
  return true;
}

bool PhraseTable::LoadLanguageFile(const std::string& file_name) {
  std::string bytes;
  if (platform::ReadRegularFile(file_name, bytes) != 0) return false;
  return LoadLanguageText(std::move(bytes));
}

// Does not clear the language layer first: phrases of an earlier load that this text lacks stay in
// use unless RestoreDefaultPhrases is called before. If a number occurs twice, the later line
// wins.
bool PhraseTable::LoadLanguageText(std::string bytes) {
  if (!platform::IsValidUtf8(bytes)) {
    try {
      bytes = Windows1252ToUtf8(bytes);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  char* p = bytes.data();
  char* const end = p + bytes.size();
  while (p < end) {
    // CR LF needs no special case: the LF is left as an empty line, which has no '=' and is
    // skipped.
    char* const line_end = std::find_if(p, end, [](char c) { return c == '\r' || c == '\n'; });
    char* const equals = std::find(p, line_end, '=');
    if (equals != line_end) {
      // Saturates: any number past the table is ignored, however long.
      constexpr int32_t kTooBig = std::numeric_limits<int32_t>::max();
      int32_t number = 0;
      // Characters other than digits are passed over, so a UTF-8 byte order mark before the first
      // number does no harm. A line with no digit before its '=' sets phrase 0.
      for (const char* q = p; q < equals; ++q) {
        if (*q < '0' || *q > '9') continue;
        number = number > (kTooBig - 9) / 10 ? kTooBig : number * 10 + (*q - '0');
      }
      char* const text = equals + 1;
      ExpandLineBreaksIn(text, line_end);
      if (number < phrase_count_)
        SetPhrase(phrase_count_ + number, std::string_view(text, line_end - text));
    }
    p = line_end + (line_end < end ? 1 : 0);
  }
  return true;
}

void PhraseTable::RestoreDefaultPhrases() {
  try {
    // Uses Store and not SetPhrase: the texts are already converted, and a bad_alloc must reach
    // the catch below, where SetPhrase would swallow it and lose the phrase. The members are
    // swapped only once the copy is complete. Slot 0 is not copied and holds the new table's empty
    // text.
    PhraseTable fresh(text_capacity_, phrase_count_);
    for (int32_t slot = 1; slot < phrase_count_; ++slot) {
      if (offsets_[slot] != 0)
        fresh.Store(slot, std::string_view(text_block_.data() + offsets_[slot]));
    }
    text_block_.swap(fresh.text_block_);
    offsets_.swap(fresh.offsets_);
    text_used_ = fresh.text_used_;
    text_capacity_ = fresh.text_capacity_;
  } catch (const std::bad_alloc&) {
    // No memory for the compacted copy: empty the language layer in place.
    std::fill(offsets_.begin() + phrase_count_, offsets_.end(), 0);
  }
}

std::string PhraseTable::ReplaceNbsp(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (IsNbspAt(text, i)) {
      out += ' ';
      i += 6;
    } else {
      out += text[i++];
    }
  }
  return out;
}

void PhraseTable::ExpandLineBreaks(std::string& text) {
  ExpandLineBreaksIn(text.data(), text.data() + text.size());
}

PhraseTable& Translator() {
  static PhraseTable translator(9500, 3000);
  return translator;
}

std::string GetPhrase(int32_t index) { return std::string(Translator().GetPhrase(index)); }

}  // namespace parvello::localisation
