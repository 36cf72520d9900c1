/*
 * Turns the rows and checked totals of the results model into marks, a confirmation question and a
 * lock icon. For the marks, one pass measures the paths and a second builds the candidates group
 * by group, which the deletion code's rule then judges. The model is only read, so the caller has
 * to apply the marks itself.
 */
#include "ui/safe_removal.h"

#include "localisation/phrases.h"
#include "shell/text_forms.h"
#include "ui/phrase_text.h"

namespace parvello::ui {

const QIcon& LockIcon() {
  // Looked up once, at the first call; later calls return the same icon.
  static const QIcon icon = QIcon::fromTheme(QStringLiteral("changes-prevent"),
                                             QIcon(QStringLiteral(":/icons/lock.svg")));
  return icon;
}

std::vector<uint8_t> KeepRuleMarks(const ResultsModel& model, deletion::KeepRule rule) {
  // The full paths, one after the other in one buffer sized first, so that
  // the candidates' views into it stay valid and a million rows cost one
  // allocation, not one each.
  const auto slash = [&model](int row) {
    // The result also counts as 0 or 1 in the size sum: "/a" and "b" need 2 + 1 + 1 = 4 bytes for
    // "/a/b".
    const std::string& folder = model.Folder(row);
    return folder.empty() || folder.back() != '/';
  };
  std::size_t bytes = 0;
  for (int row = 0; row < model.RowCount(); ++row)
    bytes += model.Folder(row).size() + slash(row) + model.FileName(row).size();
  std::string paths;
  // The sum must cover all that is appended below: a reallocation would leave the earlier
  // candidates' views dangling.
  paths.reserve(bytes);
  platform::GroupedList<deletion::KeepCandidate> groups;
  for (int row = 0; row < model.RowCount(); ++row) {
    if (row == 0 || model.Data(row) != model.Data(row - 1)) groups.StartGroup();
    const std::size_t start = paths.size();
    paths.append(model.Folder(row));
    if (slash(row)) paths.push_back('/');
    paths.append(model.FileName(row));
    // Taken right after the appends, the view ends with this row's path and does not grow with
    // later ones.
    groups.Add({std::string_view(paths).substr(start), model.Identity(row).File.modified,
                model.Protected(row)});
  }
  const std::vector<bool> marks = deletion::ChooseMarks(groups, rule);
  // One byte per row, the form ResultsModel::SetChecks takes.
  return std::vector<uint8_t>(marks.begin(), marks.end());
}

std::string RemovalQuestion(const ResultsModel& model, deletion::RemovalAction action) {
  // Permanent deletion is the wording for any action not named below.
  localisation::Phrase phrase = localisation::phConfirmDeletePermanently;
  if (action == deletion::RemovalAction::kTrash) phrase = localisation::phConfirmMoveToTrash;
  if (action == deletion::RemovalAction::kLink) phrase = localisation::phConfirmReplaceByLinks;
  return FillPhrase(phrase, {std::to_string(model.CheckedCount()),
                             shell::FormatSizeText(model.CheckedBytes())});
}

}  // namespace parvello::ui
