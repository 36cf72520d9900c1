// The language-file reader on arbitrary bytes. Beyond memory errors it
// checks what every stored text must satisfy whatever the file held, and
// that going back to English restores the catalogue exactly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "localisation/phrases.h"
#include "localisation/phrase_table.h"
#include "platform/utf8.h"

namespace {

using parvello::localisation::PhraseTable;

bool HasNbsp(std::string_view text) {
  for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    std::string word(text.substr(at, 6));
    for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (word == "&nbsp;") return true;
  }
  return false;
}

// CR and LF only come from "\n" expansions, so always as a CR LF pair.
bool LineBreaksArePairs(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

// The validator calls valid exactly what decodes without an invalid byte,
// and decoding loses no byte.
void CheckUtf8(std::string_view bytes) {
  std::u32string chars;
  parvello::platform::DecodeUtf8(bytes, chars);
  bool decoded_clean = true;
  for (char32_t c : chars) decoded_clean &= c < parvello::platform::kInvalidByteBase;
  CHECK(decoded_clean == parvello::platform::IsValidUtf8(bytes));
  CHECK(parvello::platform::EncodeUtf8(chars) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckUtf8(bytes);

  PhraseTable table(9500, 3000);
  parvello::localisation::LoadDefaultPhrases(table);
  CHECK(table.LoadLanguageText(bytes));
  // A second load over the first, as when the user picks another file.
  CHECK(table.LoadLanguageText(bytes.substr(size / 2)));
  for (int32_t n = -1; n <= table.PhraseCount(); ++n) {
    const std::string_view text = table.GetPhrase(n);
    CHECK(text.find('\0') == std::string_view::npos);
    CHECK(parvello::platform::IsValidUtf8(text));
    CHECK(!HasNbsp(text));
    CHECK(LineBreaksArePairs(text));
  }
  CHECK(table.TextUsed() <= table.TextCapacity());

  table.RestoreDefaultPhrases();
  int32_t used = 1;
  for (const auto& entry : parvello::localisation::DefaultPhrases()) {
    const std::string english = PhraseTable::ReplaceNbsp(entry.english);
    CHECK(table.GetPhrase(entry.number) == english);
    used += static_cast<int32_t>(english.size()) + 1;
  }
  CHECK(table.TextUsed() == used);
  return 0;
}
