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

}  // namespace parvello::ui
