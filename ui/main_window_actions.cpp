// The main window's commands on the results: marking, the selected file's
// Launch and Properties, the mask presets, deleting, trashing or linking the
// marked files, saving
// their paths to a list, the About dialog and the web pages.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <unordered_map>

#include "localisation/phrase_table.h"
#include "localisation/phrases.h"
#include "platform/collation.h"
#include "platform/list_file.h"
#include "ui/about_dialog.h"
#include "ui/desktop_services.h"
#include "ui/failed_deletions_dialog.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/phrase_text.h"
#include "ui/safe_removal.h"

namespace parvello::ui {
namespace {

using namespace localisation;

// The masks of the File mask presets, by MaskPreset.
constexpr const char* kPresetMasks[kMaskPresetCount] = {
    "*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.pcx",
    "*.vob;*.avi;*.mpg;*.mov;*.wmv;*.3gp;*.mpeg;*.wmmp;*.vro;*.trp;*.swf;*.rm;*.asf",
    "*.aa3;*.iff;*.mp3;*.mpa;*.omf;*.ra;*.wav;*.wma",
    "*.doc;*.dot;*.rtf;*.wps;*.mcw;*.docx;*.adt;*.xls;*.xlsx",
    "*.zip;*.rar;*.arj;*.tar.gz;*.zipx",
    "*.*",
};

// The deletion's failures, "path  reason", with the deletion's own reasons
// in the interface language (the log keeps them in English).
std::vector<std::string> InterfaceLanguage(std::vector<std::string> failures) {
  static constexpr std::pair<const char*, Phrase> kReasons[] = {
      {deletion::kKeptCopyChanged, phKeptCopyChanged},  // before the reason it ends with
      {deletion::kChangedSinceSearch, phChangedSinceSearch},
      {deletion::kInProtectedPlace, phReasonInProtectedPlace},
      {deletion::kNoKeptCopy, phReasonNoKeptCopy},
      {deletion::kOtherDevice, phReasonOtherDevice},
      {deletion::kAlreadyLinked, phReasonAlreadyLinked},
      {platform::kNoTrash, phReasonNoTrash},
      {platform::kTrashNotUsable, phReasonTrashNotUsable},
      {platform::kTrashOnOtherDevice, phReasonTrashOnOtherDevice}};
  for (std::string& line : failures)
    for (const auto& [english, phrase] : kReasons) {
      const std::string reason = std::string("  ") + english;
      if (line.size() >= reason.size() &&
          line.compare(line.size() - reason.size(), reason.size(), reason) == 0) {
        line.replace(line.size() - reason.size() + 2, std::string::npos, GetPhrase(phrase));
        break;
      }
    }
  return failures;
}

// The whole-group question names at most this many of the group's files.
constexpr std::size_t kQuestionPaths = 8;

}  // namespace

// Follows a running deletion in the results list: the rows of deleted files
// go in batches, one RemoveRows per turn of the event loop, so deleting
// 100,000 rows costs about as much as one pass over the list and the window
// keeps painting meanwhile.
//
// The files of a run are the checked rows at its start, in display order, and
// their reports come in that order; a row is found from its index then, less
// the rows already removed before it. When a finished search fills the list
// anew during the run, the later files are found by path in the new rows.
class MainWindow::DeletedRows final : public QObject {
 public:
  explicit DeletedRows(MainWindow& window) : QObject(&window), window_(window) {
    connect(&window_.results_view_->Model(), &QAbstractItemModel::modelReset, this,
            [this] { ListReplaced(); });
  }

  // `rows`: the rows of the files to delete, ascending, one per file;
  // `doing`: the status line's text before the file under way.
  void Start(std::vector<int> rows, Phrase doing) {
    rows_ = std::move(rows);
    doing_ = doing;
    next_ = 0;
    removed_.clear();
    pending_.clear();
    by_path_.clear();
    indexed_ = replaced_ = false;
    running_ = true;
  }

  // The next file of the run has been processed.
  void Processed(const std::string& path, bool deleted) {
    const std::size_t file = next_++;
    if (!running_) return;
    last_path_ = path;
    if (deleted) {
      if (!replaced_) {
        if (file < rows_.size()) pending_.push_back(rows_[file]);
      } else {
        if (!indexed_) IndexRowsByPath();
        if (const auto found = by_path_.find(path); found != by_path_.end()) {
          pending_.push_back(found->second);
          by_path_.erase(found);
        }
      }
    }
    if (!flush_queued_) {
      flush_queued_ = true;
      QTimer::singleShot(0, this, [this] { Flush(); });
    }
  }

  // Removes the rows collected so far and shows the latest file.
  void Flush() {
    flush_queued_ = false;
    if (!running_) return;
    if (!pending_.empty()) {
      std::sort(pending_.begin(), pending_.end());
      std::vector<int> current;
      current.reserve(pending_.size());
      for (const int row : pending_) {
        const auto before = std::lower_bound(removed_.begin(), removed_.end(), row);
        current.push_back(row - static_cast<int>(before - removed_.begin()));
      }
      window_.results_view_->Model().RemoveRows(current);
      const auto middle = removed_.insert(removed_.end(), pending_.begin(), pending_.end());
      std::inplace_merge(removed_.begin(), middle, removed_.end());
      pending_.clear();
    }
    if (!last_path_.empty())
      window_.SetStatus(QLatin1Char(' ') + ShortPhraseText(doing_) + FromBytes(last_path_));
  }

  // The run has ended: the last rows go, and later list changes are not ours.
  void Finish() {
    Flush();
    running_ = false;
    last_path_.clear();
  }

 private:
  void ListReplaced() {
    if (!running_) return;
    removed_.clear();
    pending_.clear();
    by_path_.clear();
    indexed_ = false;
    replaced_ = true;
  }

  void IndexRowsByPath() {
    const ResultsModel& model = window_.results_view_->Model();
    by_path_.reserve(static_cast<std::size_t>(model.RowCount()));
    for (int row = model.RowCount() - 1; row >= 0; --row) by_path_[model.FullPath(row)] = row;
    indexed_ = true;
  }

  MainWindow& window_;
  // Rows are numbered as the list stood when the run began, or, once a new
  // fill replaced it, as the new fill stood.
  std::vector<int> rows_;                         // the row of each file, until a new fill
  std::size_t next_ = 0;                          // the file whose report comes next
  std::vector<int> removed_;                      // rows removed so far; ascending
  std::vector<int> pending_;                      // rows to remove at the next flush
  std::unordered_map<std::string, int> by_path_;  // after a new fill: its first row per path
  std::string last_path_;
  Phrase doing_ = phDeleteFile;
  bool replaced_ = false;
  bool indexed_ = false;
  bool running_ = false;
  bool flush_queued_ = false;
};

void MainWindow::BuildDialogs() {
  about_dialog_ = new AboutDialog(this, environment_.open_url);
  failed_deletions_dialog_ = new FailedDeletionsDialog(this);
  help_window_ = new HelpWindow(this, environment_.open_url);
  deleted_rows_ = new DeletedRows(*this);
}

// ---- Marking: each one pass over the rows and one change notice ------------

void MainWindow::MarkAll() { results_view_->Model().SetAllChecked(true); }

void MainWindow::UnmarkAll() { results_view_->Model().SetAllChecked(false); }

void MainWindow::InvertMarks() { results_view_->Model().InvertChecks(); }

// Marks all but the first of each group, or, in a group with protected
// files, all but those; what was marked stays marked.
void MainWindow::MarkDuplicatesInEachGroup() {
  ResultsModel& model = results_view_->Model();
  std::vector<uint8_t> states = model.CheckStates();
  const std::vector<uint8_t> marks = KeepRuleMarks(model, deletion::KeepRule::kFirst);
  for (std::size_t row = 0; row < states.size(); ++row) states[row] |= marks[row];
  model.SetChecks(states);
}

void MainWindow::MarkAllButKept(deletion::KeepRule rule) {
  ResultsModel& model = results_view_->Model();
  model.SetChecks(KeepRuleMarks(model, rule));
}

void MainWindow::MarkSameNames() {
  ResultsModel& model = results_view_->Model();
  std::vector<uint8_t> states = model.CheckStates();
  const platform::Collator collator;
  int32_t group = -1;
  const std::string* reference = nullptr;
  for (int row = 0; row < model.RowCount(); ++row) {
    const std::string& name = model.FileName(row);
    if (model.Data(row) != group) {
      group = model.Data(row);
      reference = &name;
    } else if (collator.Compare(*reference, name) == 0) {
      states[static_cast<std::size_t>(row)] = 1;
    } else {
      reference = &name;
    }
  }
  model.SetChecks(states);
}

// ---- The selected file ------------------------------------------------------

void MainWindow::ShowSelectedProperties() {
  std::string folder, file_name;
  if (!results_view_->SelectedFile(folder, file_name)) {
    ShowMessage(GetPhrase(phSelectFileFirst), QMessageBox::Information);
    return;
  }
  ShowFileProperties(this, folder, file_name);
}

void MainWindow::OpenSelectedFile() {
  std::string folder, file_name;
  if (!results_view_->SelectedFile(folder, file_name)) {
    ShowMessage(GetPhrase(phSelectFileFirst), QMessageBox::Information);
    return;
  }
  // The desktop gives no reason; that its launcher could not be started is
  // all there is to tell.
  if (!LaunchFile(folder, file_name, environment_.open_url))
    ShowMessage(GetPhrase(phLaunchFailed), QMessageBox::Warning);
}

void MainWindow::ApplyMaskPreset(MaskPreset preset) {
  mask_edit_->setText(QString::fromLatin1(kPresetMasks[static_cast<int>(preset)]));
}

// ---- Deletion -------------------------------------------------------------

void MainWindow::RemoveMarkedFiles(deletion::RemovalAction action) {
  deletion_job_.reset();
  std::vector<std::string> group;
  // Linking keeps every content; no group is lost whole.
  const bool whole_group =
      action != deletion::RemovalAction::kLink && results_view_->FirstFullyMarkedGroup(group);
  if (whole_group) {
    std::string question = ShortPhraseText(phConfirmDeleteGroup).toStdString();
    for (std::size_t i = 0; i < group.size() && i < kQuestionPaths; ++i)
      question.append("\n").append(group[i]);
    question.append("\n").append(GetPhrase(phUniqueFileWarning));
    if (ShowMessage(question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No) != QMessageBox::Yes)
      return;
  } else if (ShowMessage(RemovalQuestion(results_view_->Model(), action), QMessageBox::Question,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  std::vector<deletion::DeletionItem> items;
  deletion::KeptCopies kept;
  results_view_->DeletionItems(items, kept);
  StartDeletion(action, std::move(items), std::move(kept));
}

void MainWindow::StartDeletion(deletion::RemovalAction action,
                               std::vector<deletion::DeletionItem> items,
                               deletion::KeptCopies kept) {
  const ResultsModel& model = results_view_->Model();
  std::vector<int> rows;
  rows.reserve(items.size());
  for (int row = 0; row < model.RowCount(); ++row)
    if (model.Checked(row)) rows.push_back(row);

  deletion_job_ = std::make_unique<deletion::DeletionJob>(
      dispatcher_, environment_.folders.state + deletion::kDeletionLogName);
  deletion::DeletionJob& operation = *deletion_job_;
  operation.Items = std::move(items);
  operation.Kept = std::move(kept);
  operation.Action = action;
  // The worker's own refusal, whatever the marks say.
  operation.ProtectedPlaces = ProtectedPlaces();
  operation.OnFileProcessed = [this](deletion::DeletionJob&, const std::string& file_name,
                                     bool deleted) {
    deleted_rows_->Processed(file_name, deleted);
  };
  operation.OnTerminate = [this] { DeletionFinished(); };
  static constexpr Phrase kDoing[] = {phDeleteFile, phTrashFile, phLinkFile};  // by RemovalAction
  deleted_rows_->Start(std::move(rows), kDoing[static_cast<int>(action)]);
  deleting_ = true;
  SetStatusColour(WindowTextColour());
  operation.Resume();
  UpdateActions();
}

void MainWindow::DeletionFinished() {
  const deletion::DeletionJob& operation = *deletion_job_;
  deleting_ = false;
  deleted_rows_->Finish();
  // Also after a stop: the colours and the saved list's separators tell
  // groups apart by the parity of their numbers, which gaps would break.
  results_view_->Model().RenumberGroups();
  if (operation.Aborted) {
    SetStatusColour(kAbortedColour);
    SetStatus(QLatin1Char(' ') + ShortPhraseText(phOperationAborted));
  } else {
    // By RemovalAction.
    static constexpr Phrase kDone[] = {phFilesWereDeleted, phFilesWereTrashed, phFilesWereLinked};
    SetStatus(QLatin1Char(' ') + ShortPhraseText(phOperationCompleted) +
              QString::number(operation.DeletedCount) +
              PhraseText(kDone[static_cast<int>(operation.Action)]));
  }
  // Also after a stop: the list may hold files deleted whose log line is
  // missing, and nothing may vanish without a trace.
  if (!operation.Failures.empty()) {
    failed_deletions_dialog_->SetLines(InterfaceLanguage(operation.Failures));
    failed_deletions_dialog_->ShowWithoutBlocking();
  }
  UpdateActions();
}

// ---- Save to list -----------------------------------------------------------

void MainWindow::SaveMarkedToList() {
  if (results_view_->Model().RowCount() == 0) {
    ShowMessage(GetPhrase(phListIsEmpty), QMessageBox::Warning);
    return;
  }
  std::vector<std::string> paths, details;
  if (!results_view_->MarkedFiles(paths, details, true)) {
    ShowMessage(GetPhrase(phSelectFilesToSave), QMessageBox::Information);
    return;
  }
  const std::string file_name = environment_.choose_list_file(this);
  if (file_name.empty()) return;
  const auto may_replace = [&] {
    return ShowMessage(GetPhrase(phConfirmReplaceList) + "\n" + file_name, QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  };
  if (const std::string failure = platform::WriteListFile(file_name, paths, may_replace);
      !failure.empty())
    ShowMessage(failure, QMessageBox::Critical);
}

// ---- Help -------------------------------------------------------------------

void MainWindow::ShowAbout() { about_dialog_->exec(); }

void MainWindow::OpenHomePage() { OpenWebPage(21, environment_.open_url); }

void MainWindow::OpenSupportPage() { OpenWebPage(20, environment_.open_url); }

}  // namespace parvello::ui
