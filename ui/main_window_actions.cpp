// The main window's commands on the results: marking, the selected file's
// Launch and Properties, the mask presets, deleting the marked files, saving
// their paths to a list, the About dialog and the web pages.
#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <unordered_map>

#include "localisation/phrases.h"
#include "localisation/phrase_table.h"
#include "platform/collation.h"
#include "platform/list_file.h"
#include "ui/desktop_services.h"
#include "ui/about_dialog.h"
#include "ui/main_window.h"
#include "ui/phrase_text.h"
#include "ui/failed_deletions_dialog.h"

namespace parvello::ui {
namespace {

using namespace localisation;

const QColor kAbortedColour(255, 0, 0);

// The masks of the File mask presets, by tag.
constexpr const char* kPresetMasks[] = {
    "*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.pcx",
    "*.vob;*.avi;*.mpg;*.mov;*.wmv;*.3gp;*.mpeg;*.wmmp;*.vro;*.trp;*.swf;*.rm;*.asf",
    "*.aa3;*.iff;*.mp3;*.mpa;*.omf;*.ra;*.wav;*.wma",
    "*.doc;*.dot;*.rtf;*.wps;*.mcw;*.docx;*.adt;*.xls;*.xlsx",
    "*.zip;*.rar;*.arj;*.tar.gz;*.zipx",
    "*.*",
};

// The whole-group question names at most this many of the group's files.
constexpr std::size_t kQuestionPaths = 8;

shell::UrlOpener OpenerOf(const MainWindowEnvironment& environment) {
  return environment.open_url ? environment.open_url : shell::UrlOpener(shell::OpenWithDesktop);
}

std::string DefaultSaveDialog(QWidget* owner) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("Text files (*.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // The window asks its own question before replacing a file, in the
  // language of its phrases.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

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
    connect(&window_.lvFiles->Model(), &QAbstractItemModel::modelReset, this,
            [this] { ListReplaced(); });
  }

  // `rows`: the rows of the files to delete, ascending, one per file.
  void Start(std::vector<int> rows) {
    rows_ = std::move(rows);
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
      window_.lvFiles->Model().RemoveRows(current);
      const auto middle = removed_.insert(removed_.end(), pending_.begin(), pending_.end());
      std::inplace_merge(removed_.begin(), middle, removed_.end());
      pending_.clear();
    }
    if (!last_path_.empty())
      window_.SetStatus(QLatin1Char(' ') + ShortPhraseText(phDeleteFile) + FromBytes(last_path_));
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
    const ResultsModel& model = window_.lvFiles->Model();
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
  bool replaced_ = false;
  bool indexed_ = false;
  bool running_ = false;
  bool flush_queued_ = false;
};

void MainWindow::ConnectCommands() {
  frmAbout = new AboutDialog(this, OpenerOf(environment_));
  frmInformation = new FailedDeletionsDialog(this);
  deleted_rows_ = new DeletedRows(*this);
  dlgSaveFile = DefaultSaveDialog;

  const std::pair<QAction*, void (MainWindow::*)()> commands[] = {
      {mnuSelectAll, &MainWindow::MarkAll},
      {mnuUnselectAll, &MainWindow::UnmarkAll},
      {mnuInvertSelection, &MainWindow::InvertMarks},
      {mnuSelectDuplicates1, &MainWindow::MarkDuplicatesInEachGroup},
      {mnuSelectDuplicates2, &MainWindow::MarkSameNames},
      {mnuProperties, &MainWindow::ShowSelectedProperties},
      {mnuLaunch, &MainWindow::OpenSelectedFile},
      {mnuView, &MainWindow::ViewSelectedFile},
      {mnuDeleteFiles, &MainWindow::DeleteMarkedFiles},
      {mnuSaveToList, &MainWindow::SaveMarkedToList},
      {mnuAbout, &MainWindow::ShowAbout},
      {mnuHomePage, &MainWindow::OpenHomePage},
      {mnuFeedback, &MainWindow::OpenSupportPage},
  };
  for (const auto& [action, handler] : commands)
    connect(action, &QAction::triggered, this, handler);
  for (QAction* preset : {mnuImageFiles, mnuVideoFiles, mnuMusicalFiles, mnuDocuments,
                          mnuCompressedFiles, mnuAnyFiles})
    connect(preset, &QAction::triggered, this, [this, preset] { ApplyMaskPreset(preset); });
  connect(btnDeleteFiles, &QPushButton::clicked, this, &MainWindow::DeleteMarkedFiles);
  connect(btnSaveToList, &QPushButton::clicked, this, &MainWindow::SaveMarkedToList);

  QHeaderView* header = lvFiles->header();
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QHeaderView::customContextMenuRequested, this,
          [this, header](const QPoint& point) {
            ColumnRightClick(header->logicalIndexAt(point), point);
          });
}

// ---- Marking: each one pass over the rows and one change notice ------------

void MainWindow::MarkAll() { lvFiles->Model().SetAllChecked(true); }

void MainWindow::UnmarkAll() { lvFiles->Model().SetAllChecked(false); }

void MainWindow::InvertMarks() { lvFiles->Model().InvertChecks(); }

void MainWindow::MarkDuplicatesInEachGroup() {
  ResultsModel& model = lvFiles->Model();
  std::vector<uint8_t> states = model.CheckStates();
  int32_t group = -1;
  for (int row = 0; row < model.RowCount(); ++row) {
    if (model.Data(row) == group)
      states[static_cast<std::size_t>(row)] = 1;
    else
      group = model.Data(row);
  }
  model.SetChecks(states);
}

void MainWindow::MarkSameNames() {
  ResultsModel& model = lvFiles->Model();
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
  if (!lvFiles->SelectedFile(folder, file_name)) {
    ShowMessage(GetPhrase(phSelectFileFirst), QMessageBox::Information);
    return;
  }
  shell::ShowFileProperties(this, folder, file_name);
}

void MainWindow::OpenSelectedFile() {
  std::string folder, file_name;
  if (!lvFiles->SelectedFile(folder, file_name)) {
    ShowMessage(GetPhrase(phSelectFileFirst), QMessageBox::Information);
    return;
  }
  shell::LaunchFile(folder, file_name, OpenerOf(environment_));
}

// The desktop has no "edit" verb: the file opens with its program, as Launch.
// There is no shell result code to show, so no second box follows the
// warning.
void MainWindow::ViewSelectedFile() {
  std::string folder, file_name;
  if (!lvFiles->SelectedFile(folder, file_name)) return;
  if (!shell::LaunchFile(folder, file_name, OpenerOf(environment_)))
    ShowMessage("An error was occured while opening file for viewing!", QMessageBox::Warning);
}

void MainWindow::ApplyMaskPreset(QAction* sender) {
  const int tag = sender->data().toInt();
  if (tag < 0 || tag >= static_cast<int>(std::size(kPresetMasks))) return;
  edFileMask->setText(QString::fromLatin1(kPresetMasks[tag]));
}

// The column headings have no menu (the column menu of the window is never shown).
void MainWindow::ColumnRightClick(int, const QPoint&) {}

// ---- Deletion -------------------------------------------------------------

void MainWindow::DeleteMarkedFiles() {
  if (DeletionThread) {
    if (!DeletionThread->Finished()) return;
    DeletionThread.reset();
  }
  if (lvFiles->Model().RowCount() == 0) {
    ShowMessage(GetPhrase(phListIsEmpty), QMessageBox::Warning);
    return;
  }
  std::vector<std::string> group;
  if (lvFiles->FirstFullyMarkedGroup(group)) {
    std::string question = ShortPhraseText(phConfirmDeleteGroup).toStdString();
    for (std::size_t i = 0; i < group.size() && i < kQuestionPaths; ++i)
      question.append("\n").append(group[i]);
    question.append("\n").append(GetPhrase(phUniqueFileWarning));
    if (ShowMessage(question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No) != QMessageBox::Yes)
      return;
  }
  std::vector<deletion::DeletionItem> items;
  deletion::KeptCopies kept;
  if (!lvFiles->DeletionItems(items, kept)) {
    ShowMessage(GetPhrase(phSelectFilesToDelete), QMessageBox::Information);
    return;
  }
  StartDeletion(std::move(items), std::move(kept));
}

void MainWindow::StartDeletion(std::vector<deletion::DeletionItem> Items,
                              deletion::KeptCopies Kept) {
  const ResultsModel& model = lvFiles->Model();
  std::vector<int> rows;
  rows.reserve(Items.size());
  for (int row = 0; row < model.RowCount(); ++row)
    if (model.Checked(row)) rows.push_back(row);

  DeletionThread = std::make_unique<deletion::DeletionJob>(
      dispatcher_, environment_.folders.data + deletion::kDeletionLogName);
  deletion::DeletionJob& operation = *DeletionThread;
  operation.Items = std::move(Items);
  operation.Kept = std::move(Kept);
  operation.OnFileProcessed = [this](deletion::DeletionJob& sender,
                                     const std::string& file_name,
                                     bool deleted) { FileProcessed(sender, file_name, deleted); };
  operation.OnTerminate = [this] { DeletionFinished(); };
  deleted_rows_->Start(std::move(rows));
  SetStatusColour(WindowTextColour());
  operation.Resume();
}

void MainWindow::FileProcessed(deletion::DeletionJob&, const std::string& FileName,
                              bool Deleted) {
  deleted_rows_->Processed(FileName, Deleted);
}

void MainWindow::DeletionFinished() {
  deletion::DeletionJob& operation = *DeletionThread;
  deleted_rows_->Finish();
  // Also after a stop: the colours and the saved list's separators tell
  // groups apart by the parity of their numbers, which gaps would break.
  lvFiles->Model().RenumberGroups();
  if (operation.Aborted) {
    SetStatusColour(kAbortedColour);
    SetStatus(QLatin1Char(' ') + ShortPhraseText(phOperationAborted));
  } else {
    SetStatus(QLatin1Char(' ') + ShortPhraseText(phOperationCompleted) +
              QString::number(operation.DeletedCount) + PhraseText(phFilesWereDeleted));
  }
  // Also after a stop: the list may hold files deleted whose log line is
  // missing, and nothing may vanish without a trace.
  if (!operation.Failures.empty()) {
    frmInformation->SetLines(operation.Failures);
    frmInformation->ShowWithoutBlocking();
  }
}

// ---- Save to list -----------------------------------------------------------

void MainWindow::SaveMarkedToList() {
  if (lvFiles->Model().RowCount() == 0) {
    ShowMessage(GetPhrase(phListIsEmpty), QMessageBox::Warning);
    return;
  }
  std::vector<std::string> paths, details;
  if (!lvFiles->MarkedFiles(paths, details, true)) {
    ShowMessage(GetPhrase(phSelectFilesToSave), QMessageBox::Information);
    return;
  }
  const std::string file_name = dlgSaveFile(this);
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

void MainWindow::ShowAbout() { frmAbout->exec(); }

void MainWindow::OpenHomePage() { shell::OpenWebPage(21, OpenerOf(environment_)); }

void MainWindow::OpenSupportPage() { shell::OpenWebPage(20, OpenerOf(environment_)); }

}  // namespace parvello::ui
