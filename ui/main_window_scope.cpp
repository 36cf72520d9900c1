// The main window's search scope (the Search options dialog, the excluded
// folders in the places panel, folders dropped there), the progress and the
// Stop of a running search, the figures of the status line and the preview.
#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "engine/result_summary.h"
#include "localisation/phrase_table.h"
#include "localisation/phrases.h"
#include "platform/folder_path.h"
#include "platform/safe_open.h"
#include "settings/settings_file.h"
#include "shell/text_forms.h"
#include "ui/main_window.h"
#include "ui/phrase_text.h"
#include "ui/preview_pane.h"
#include "ui/search_options_dialog.h"

namespace parvello::ui {
namespace {

using namespace localisation;

// The progress display is refreshed this often while a search runs.
constexpr int kProgressIntervalMs = 200;
// No estimate of the time left before the comparison has run this long.
constexpr qint64 kEstimateAfterMs = 2000;

std::string Number(uint64_t value) { return std::to_string(value); }

}  // namespace

// A relative argument is joined to `current_folder` as it stands, so that folder must end in a
// slash: "/home/u/" and "pics" name "/home/u/pics", but "/home/u" would give "/home/upics". An
// empty argument is skipped, or it would add the current folder itself as a place.
std::vector<std::string> CommandLinePlaces(const std::vector<std::string>& arguments,
                                           const std::string& current_folder) {
  std::vector<std::string> places;
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    places.push_back(
        platform::WithSlash(argument[0] == '/' ? argument : current_folder + argument));
  }
  return places;
}

// Must run after the places panel, the results view and the action for removing an exclusion
// exist, because it connects to them here.
void MainWindow::BuildScopeWidgets() {
  // The callback reads `search_options_dialog_` when it is called, not when it is made, so the
  // folder browser gets the finished dialog as its parent.
  search_options_dialog_ = new SearchOptionsDialog(this, [this](const std::string& initial) {
    return environment_.browse_for_folder(search_options_dialog_, Caption(), initial);
  });
  progress_timer_ = new QTimer(this);
  progress_timer_->setInterval(kProgressIntervalMs);
  connect(progress_timer_, &QTimer::timeout, this, [this] {
    if (search_job_ && searching_) ShowProgress(search_job_->Progress());
  });
  connect(places_panel_, &PlacesPanel::FoldersDropped, this, &MainWindow::AddDroppedFolders);
  ResultsModel& model = results_view_->Model();
  connect(&model, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            // While a search or a deletion runs the status line carries its messages, and a change
            // of marks must not overwrite them.
            if (roles.contains(Qt::CheckStateRole) && !searching_ && !deleting_) ShowMarkedStatus();
          });
  connect(results_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &MainWindow::UpdatePreview);
  // Qt's selection model sends no currentRowChanged when its model is reset, so without this the
  // pane would go on showing a file of the old list.
  connect(&model, &QAbstractItemModel::modelReset, this, &MainWindow::UpdatePreview);
  exclusion_menu_ = new QMenu(this);
  exclusion_menu_->setObjectName(QStringLiteral("exclusion_menu"));
  exclusion_menu_->addAction(remove_exclusion_action_);
}

// `status_line_` must exist already: it moves into the new area and its height sets that of the
// bar and the button. The button only triggers `stop_action_`, so disabling that action also makes
// a click do nothing.
QWidget* MainWindow::BuildStatusArea(QWidget* parent) {
  auto* area = new QWidget(parent);
  area->setObjectName(QStringLiteral("status_area"));
  auto* row = new QHBoxLayout(area);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(status_line_, 1);
  progress_label_ = new QLabel(area);
  progress_label_->setObjectName(QStringLiteral("progress_label"));
  progress_label_->setTextFormat(Qt::PlainText);
  progress_bar_ = new QProgressBar(area);
  progress_bar_->setObjectName(QStringLiteral("progress_bar"));
  progress_bar_->setRange(0, 100);
  progress_bar_->setFixedWidth(140);
  progress_bar_->setFixedHeight(status_line_->height());
  stop_button_ = new QPushButton(area);
  stop_button_->setObjectName(QStringLiteral("stop_button"));
  stop_button_->setFixedHeight(status_line_->height());
  connect(stop_button_, &QPushButton::clicked, stop_action_, &QAction::trigger);
  row->addWidget(progress_label_);
  row->addWidget(progress_bar_);
  row->addWidget(stop_button_);
  HideProgress();
  return area;
}

// ---- Scope ------------------------------------------------------------------

void MainWindow::ShowSearchOptions() {
  search_options_dialog_->SetScope(scope_);
  // `scope_` changes only when the dialog is accepted; after a cancel both it and the panel stay
  // as they were.
  if (search_options_dialog_->exec() != QDialog::Accepted) return;
  scope_ = search_options_dialog_->Scope();
  ShowExclusions();
}

// If the size limits prove unusable both are dropped, even when just one is bad, while the
// excluded folders are kept.
void MainWindow::LoadScope() {
  scope_ = settings::LoadScopeSettings(environment_.folders.data + settings::kSettingsFileName);
  // Sizes edited by hand into something unreadable set no limit.
  if (std::string error; !ScopeUsable(scope_, error))
    scope_.min_size = scope_.max_size = std::string();
  ShowExclusions();
}

engine::SearchRequest MainWindow::SearchRequestNow() const {
  engine::SearchRequest request = engine::MakeSearchRequest(Places(), FileMask());
  ApplyScope(scope_, request);
  return request;
}

// Rebuilds the panel's exclusion rows from `scope_.excluded_folders`, which is the real list; call
// it after a change to that list or to the places. An exclusion below none of the places stays in
// the scope but gets no row, and one below two nested places is shown under both.
void MainWindow::ShowExclusions() {
  // Backwards, so that a removal does not shift the rows still to be visited.
  for (int i = places_panel_->Count() - 1; i >= 0; --i) {
    Place* entry = places_panel_->At(i);
    if (!entry->excluded) continue;
    // Neither pointer may be left on a row that is about to go.
    if (hovered_place_ == entry) hovered_place_ = nullptr;
    if (clicked_place_ == entry) clicked_place_ = nullptr;
    places_panel_->Remove(entry);
  }
  std::vector<std::string> folders;
  for (const std::string& folder : scope_.excluded_folders)
    folders.push_back(platform::WithSlash(folder));
  // Sorting puts the folders at or below a place in one run that starts at its own path. The
  // closing slash keeps neighbours out: for "/data/" the run takes "/data/" and "/data/old/" and
  // ends before "/data2/".
  std::sort(folders.begin(), folders.end());
  // Each place followed by the exclusions at or below it, in path order.
  for (int i = 0; i + 1 < places_panel_->Count(); ++i) {
    const std::string place = platform::WithSlash(places_panel_->At(i)->caption);
    for (auto it = std::lower_bound(folders.begin(), folders.end(), place);
         it != folders.end() && it->compare(0, place.size(), place) == 0; ++it) {
      // `i` moves on with each row inserted, so the outer loop never takes an exclusion for a
      // place: with a place at 0 and two exclusions, these land at 1 and 2 and the next place is
      // looked at from 3.
      Place* entry = places_panel_->Insert(++i, *it, QColor(), true);
      places_panel_->SetColor(entry, EntryColour(entry, false));
    }
  }
}

void MainWindow::ExcludeFolderInClickedPlace() {
  if (!clicked_place_ || clicked_place_->excluded) return;
  const std::string chosen =
      environment_.browse_for_folder(this, Caption(), platform::WithSlash(clicked_place_->caption));
  if (chosen.empty()) return;
  const std::string folder = platform::WithSlash(chosen);
  // Stored folders may lack the closing slash, so both sides are compared in the same form; "/a"
  // and "/a/" count as one exclusion.
  if (std::none_of(scope_.excluded_folders.begin(), scope_.excluded_folders.end(),
                   [&](const std::string& known) { return platform::WithSlash(known) == folder; }))
    scope_.excluded_folders.push_back(folder);
  ShowExclusions();
}

void MainWindow::RemoveClickedExclusion() {
  if (!clicked_place_ || !clicked_place_->excluded) return;
  const std::string folder = clicked_place_->caption;
  std::erase_if(scope_.excluded_folders,
                [&](const std::string& known) { return platform::WithSlash(known) == folder; });
  // This removes the clicked row and clears `clicked_place_`, so the pointer must not be used
  // afterwards.
  ShowExclusions();
}

void MainWindow::AddDroppedFolders(const std::vector<std::string>& folders) {
  const std::vector<std::string> known = Places();
  for (const std::string& folder : folders) {
    if (std::find(known.begin(), known.end(), folder) != known.end()) continue;
    if (!platform::IsOpenableFolder(folder)) continue;
    // Goes in before the panel's last row, which stays last; ShowExclusions leaves that row out of
    // its loop as well.
    Place* entry = places_panel_->Insert(places_panel_->Count() - 1, folder, QColor());
    places_panel_->SetColor(entry, EntryColour(entry, false));
  }
  // A new place may contain folders that are already excluded, and their rows have to appear below
  // it.
  ShowExclusions();
}

// ---- Progress and stop ------------------------------------------------------

void MainWindow::StopSearch() {
  if (!search_job_ || !searching_) return;
  // Set before Terminate, so that whatever the stop sets going already finds it.
  stop_asked_ = true;
  search_job_->Terminate();
}

// A total of zero bytes means that files are still being listed, and only counts are shown; once
// there is a total, the bar and later an estimate take over.
void MainWindow::ShowProgress(const engine::SearchProgress& progress) {
  const uint64_t total = progress.bytes_to_compare.load(std::memory_order_relaxed);
  progress_label_->show();
  if (total == 0) {
    progress_bar_->hide();
    progress_label_->setText(FromBytes(
        FillPhrase(phListingProgress, {Number(progress.folders.load(std::memory_order_relaxed)),
                                       Number(progress.files.load(std::memory_order_relaxed))})));
    return;
  }
  // The counters are read one after the other and may not match. Without the limit, 101 bytes done
  // of 100 would push the bar past its end and make `total - done` wrap round to a huge number.
  const uint64_t done = std::min(total, progress.bytes_done.load(std::memory_order_relaxed));
  // Started at the first refresh that has a total, so the time spent listing does not spoil the
  // estimate.
  if (!compare_clock_.isValid()) compare_clock_.start();
  progress_bar_->setValue(static_cast<int>(done * 100 / total));
  progress_bar_->show();
  const qint64 elapsed = compare_clock_.elapsed();
  // With nothing done yet the estimate would divide by zero.
  if (done == 0 || elapsed < kEstimateAfterMs) {
    progress_label_->clear();
    return;
  }
  // Assumes the rest goes at the average speed so far: 200 MB of 1000 MB in 10,000 ms leaves
  // 10,000 * 800 / 200 / 1000 = 40 seconds.
  const auto left_s =
      static_cast<uint64_t>(static_cast<double>(elapsed) * static_cast<double>(total - done) /
                            static_cast<double>(done) / 1000.0);
  // Both forms round up, so zero is never shown: 40 seconds left reads 41, 60 reads 1 minute and
  // 61 reads 2.
  progress_label_->setText(
      FromBytes(left_s < 60 ? FillPhrase(phSecondsLeft, {Number(left_s + 1)})
                            : FillPhrase(phMinutesLeft, {Number((left_s + 59) / 60)})));
}

// Also sets the starting state in BuildStatusArea. Invalidating the clock makes the next search
// time its own comparison.
void MainWindow::HideProgress() {
  progress_label_->clear();
  progress_label_->hide();
  progress_bar_->reset();
  progress_bar_->hide();
  compare_clock_.invalidate();
}

// ---- The status line's figures ----------------------------------------------

void MainWindow::ShowResultStatus(const engine::SearchResult& result) {
  const engine::GroupSummary summary = engine::SummariseGroups(result);
  if (result.stopped) {
    SetStatusColour(kAbortedColour);
    SetStatus(QLatin1Char(' ') + FromBytes(FillPhrase(phSearchStopped, {Number(summary.groups)})));
    return;
  }
  // The file count comes from the list but the groups and bytes from `result`, so the list must
  // hold this result before the call. The colour is left as it was.
  SetStatus(
      QLatin1Char(' ') + ShortPhraseText(phOperationCompleted) +
      QString::number(results_view_->Model().RowCount()) + PhraseText(phFilesWereFound) +
      FromBytes(FillPhrase(phGroupsCanBeFreed,
                           {Number(summary.groups),
                            shell::FormatSizeText(static_cast<int64_t>(summary.bytes_to_free))})));
}

void MainWindow::ShowMarkedStatus() {
  const ResultsModel& model = results_view_->Model();
  // A stopped search or deletion may have left its own colour on the line.
  SetStatusColour(WindowTextColour());
  SetStatus(
      QLatin1Char(' ') +
      FromBytes(FillPhrase(phFilesMarked, {Number(static_cast<uint64_t>(model.CheckedCount())),
                                           shell::FormatSizeText(model.CheckedBytes())})));
}

// ---- Preview ----------------------------------------------------------------

void MainWindow::ShowPreviewPane(bool shown) {
  preview_pane_->setVisible(shown);
  // Has to follow setVisible, since UpdatePreview goes by the pane's visibility: it fills a pane
  // just shown and clears one just hidden.
  UpdatePreview();
}

void MainWindow::UpdatePreview() {
  // isVisibleTo asks whether the pane itself is hidden, so it also holds while the main window is
  // not on screen yet.
  if (!preview_pane_->isVisibleTo(this)) {
    preview_pane_->Clear();
    return;
  }
  const QModelIndex current = results_view_->currentIndex();
  const ResultsModel& model = results_view_->Model();
  // A valid index is not enough: the row must also lie within the list before the model is asked
  // about it.
  if (!current.isValid() || current.row() >= model.RowCount()) {
    preview_pane_->Clear();
    return;
  }
  const int row = current.row();
  const deletion::FileIdentity identity = model.Identity(row);
  preview_pane_->ShowFile(model.Folder(row), identity.Folder, model.FileName(row),
                          identity.File.size);
}

}  // namespace parvello::ui
