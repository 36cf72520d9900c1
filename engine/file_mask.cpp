/*
 * Turns a mask text into pattern records and tests file names against them. Parsing stores each
 * pattern as written and in both cases, so a test only compares characters. Both public tests
 * decode the name into a per-thread buffer and share one matcher, which works through the pattern
 * segment by segment between stars.
 */
#include "engine/file_mask.h"

#include "platform/case_mapping.h"
#include "platform/utf8.h"

namespace parvello::engine {
void ParseFileMask(std::string_view mask_text, MaskList& list) {
  std::string_view rest = mask_text;
  do {
    std::string_view piece;
    const size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) {
      piece = rest;
      rest = {};
    } else {
      piece = rest.substr(0, semicolon);
      rest.remove_prefix(semicolon + 1);
    }
    // Compared as unsigned: where char is signed, UTF-8 bytes from 128 up would be negative and
    // trimmed too.
    while (!piece.empty() && static_cast<unsigned char>(piece.front()) <= 32)
      piece.remove_prefix(1);
    while (!piece.empty() && static_cast<unsigned char>(piece.back()) <= 32) piece.remove_suffix(1);
    if (piece.empty()) continue;
    MaskPart item;
    platform::DecodeUtf8(piece, item.Chars);
    // Mapping character by character keeps the three forms equally long, so one index serves them
    // all.
    item.UpperChars = item.LowerChars = item.Chars;
    for (char32_t& c : item.UpperChars) c = platform::ToUpperChar(c);
    for (char32_t& c : item.LowerChars) c = platform::ToLowerChar(c);
    item.UpperMask = platform::EncodeUtf8(item.UpperChars);
    item.LowerMask = platform::EncodeUtf8(item.LowerChars);
    item.MaskLength = static_cast<int32_t>(item.UpperChars.size());
    list.push_back(std::move(item));
  } while (!rest.empty());
}

namespace {

bool Accepts(const MaskPart& item, size_t k, char32_t x) {
  const char32_t upper = item.UpperChars[k];
  return x == upper || x == item.LowerChars[k] || upper == U'?' || x == item.Chars[k];
}

// MatchMask over the name's characters, so that a name is decoded once
// however many patterns it is tried against.
bool MatchChars(std::u32string_view s, const MaskPart& item) {
  const std::u32string_view p = item.UpperChars;
  const size_t m = p.size();
  const size_t l = s.size();
  if (m == 0) return l == 0;
  size_t seg = 0;
  size_t start = 0;
  bool star = false;
  do {
    while (p[seg] == U'*') {
      star = true;
      if (++seg == m) return true;
    }
    size_t k = seg;
    // start moves on now, so a retry after a star begins one character later: *.gif on a.gif.gif
    // fails at 0, matches too early at 1 and succeeds at 5.
    size_t pos = start++;
    while (pos < l) {
      if (!Accepts(item, k, s[pos])) {
        if (!star) return false;
        break;
      }
      if (++k == m) {
        if (pos == l - 1) return true;
        if (!star) return false;
        break;
      }
      if (p[k] == U'*') {
        seg = k;
        start = pos + 1;
        break;
      }
      ++pos;
    }
  } while (start < l);
  // With the name used up, *.* on README leaves seg at the dot and passes; *.gif fails at the g.
  for (size_t i = seg; i < m; ++i)
    if (p[i] != U'*' && p[i] != U'.') return false;
  return true;
}

// The view points into this thread's buffer and holds until the next call on the same thread.
std::u32string_view Decoded(std::string_view name) {
  thread_local std::u32string chars;
  chars.clear();
  platform::DecodeUtf8(name, chars);
  return chars;
}

}  // namespace

bool MatchMask(std::string_view name, const MaskPart& item) {
  return MatchChars(Decoded(name), item);
}

bool MatchesAnyMask(std::string_view name, const MaskList& list, bool default_result) {
  // A mask text of separators and blanks alone also ends here, as it adds no record.
  if (list.empty()) return default_result;
  const std::u32string_view chars = Decoded(name);
  for (const MaskPart& item : list)
    if (MatchChars(chars, item)) return true;
  return false;
}

}  // namespace parvello::engine
