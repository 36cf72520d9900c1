/*
 * Fetches interface phrases by number and returns them whole, cut to 255 characters, or with their
 * %d and %s marks filled in.
 */
#include "ui/phrase_text.h"

#include "localisation/phrase_table.h"

namespace parvello::ui {

QString PhraseText(int32_t number) { return FromBytes(localisation::GetPhrase(number)); }

QString ShortPhraseText(int32_t number) {
  QString text = PhraseText(number);
  // Count characters, not UTF-16 units: never split a surrogate pair.
  qsizetype units = 0;
  for (int characters = 0; units < text.size() && characters < 255; ++characters)
    units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
  text.truncate(units);
  return text;
}

// Values are put in as text, in order, whichever mark comes next: "%d of %s" with "3" and "x"
// gives "3 of x". Surplus values are dropped and surplus marks stay.
std::string FillPhrase(int32_t number, std::initializer_list<std::string> values) {
  std::string text = localisation::GetPhrase(number);
  std::size_t at = 0;
  for (const std::string& value : values) {
    at = text.find('%', at);
    while (at != std::string::npos && at + 1 < text.size() && text[at + 1] != 'd' &&
           text[at + 1] != 's')
      at = text.find('%', at + 1);
    if (at == std::string::npos || at + 1 >= text.size()) break;
    text.replace(at, 2, value);
    at += value.size();  // a value holding '%' is not filled again
  }
  return text;
}

}  // namespace parvello::ui
