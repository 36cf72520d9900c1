// Phrases and core texts (UTF-8 bytes) as the windows show them.
#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace parvello::ui {

// UTF-8 bytes for display; a byte that is not UTF-8 shows as U+FFFD.
inline QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The phrase `number` of the table in the current language.
QString PhraseText(int32_t number);
// Its first 255 characters: the status texts of the aborted and completed
// runs, the deletion's "Delete file" and the whole-group question are cut
// there.
QString ShortPhraseText(int32_t number);
// The phrase `number` with its %d and %s filled by `values`, first first;
// markers beyond the values stay as they are.
std::string FillPhrase(int32_t number, std::initializer_list<std::string> values);

}  // namespace parvello::ui
