#include "ui/safe_removal.h"

#include "localisation/phrase_table.h"
#include "localisation/phrases.h"
#include "shell/text_forms.h"

namespace parvello::ui {

std::vector<uint8_t> KeepRuleMarks(const ResultsModel& model, deletion::KeepRule rule) {
  const auto rows = static_cast<std::size_t>(model.RowCount());
  // The candidates' views point into `paths`, which must not move meanwhile.
  std::vector<std::string> paths(rows);
  platform::GroupedList<deletion::KeepCandidate> groups;
  for (int row = 0; row < model.RowCount(); ++row) {
    if (row == 0 || model.Data(row) != model.Data(row - 1)) groups.StartGroup();
    std::string& path = paths[static_cast<std::size_t>(row)];
    path = model.FullPath(row);
    groups.Add({path, model.Identity(row).File.modified, model.Protected(row)});
  }
  const std::vector<bool> marks = deletion::ChooseMarks(groups, rule);
  return std::vector<uint8_t>(marks.begin(), marks.end());
}

std::string RemovalQuestion(const ResultsModel& model, deletion::RemovalAction action) {
  int64_t bytes = 0;
  for (int row = 0; row < model.RowCount(); ++row)
    if (model.Checked(row)) bytes += model.Identity(row).File.size;
  localisation::Phrase phrase = localisation::phConfirmDeletePermanently;
  if (action == deletion::RemovalAction::kTrash) phrase = localisation::phConfirmMoveToTrash;
  if (action == deletion::RemovalAction::kLink) phrase = localisation::phConfirmReplaceByLinks;
  std::string text = localisation::GetPhrase(phrase);
  if (const std::size_t at = text.find("%d"); at != std::string::npos)
    text.replace(at, 2, std::to_string(model.CheckedCount()));
  if (const std::size_t at = text.find("%s"); at != std::string::npos)
    text.replace(at, 2, shell::FormatSizeText(bytes));
  return text;
}

}  // namespace parvello::ui
