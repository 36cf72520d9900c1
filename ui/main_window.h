// The main window: places panel, file mask, start button, results list,
// status line and menus; the search workflow, the places, the settings file
// and the interface language. The actions on the results (marking, the
// selected file, deletion, the saved list, help) are defined in
// main_window_actions.cpp; the search's scope, progress and stop, the
// figures of the status line and the preview in main_window_scope.cpp.
//
// Every action is built in BuildActions, enabled from the window's state in
// UpdateActions and captioned in Retranslate; a new command adds a line to
// each.
//
// Threading: main thread only. The search and deletion threads reach the
// window through the dispatcher, whose calls run in the event loop.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deletion/deletion_job.h"
#include "deletion/keep_rules.h"
#include "engine/search_job.h"
#include "localisation/language_choice.h"
#include "platform/program_folder.h"
#include "settings/scope_settings.h"
#include "ui/desktop_services.h"
#include "ui/message_box.h"
#include "ui/places_panel.h"
#include "ui/qt_dispatcher.h"
#include "ui/results_view.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;

namespace parvello::ui {

class AboutDialog;
class FailedDeletionsDialog;
class HelpWindow;
class PreviewPane;
class SearchOptionsDialog;

// Everything the window takes from outside, so tests can point it elsewhere.
struct MainWindowEnvironment {
  // data: Parvello.ini; state: the deletion log; executable: the .chm help
  // files; languages: the folders searched for *.lng and the help pages.
  platform::ProgramFolders folders;
  // The desktop's language, for a first start (no language remembered).
  localisation::LocaleEnvironment locale;
  MessageBoxFunction message_box = ShowMessageBox;
  // (owner, title, initial folder) -> chosen folder with '/', or empty.
  std::function<std::string(QWidget*, const QString&, const std::string&)> browse_for_folder;
  // The save dialog of Save to list: the file chosen, or empty when cancelled.
  std::function<std::string(QWidget* owner)> choose_list_file;
  // The desktop's opener of files and web pages.
  UrlOpener open_url;
  // The places of this run (`parvello DIR...`), each ending with '/'; empty:
  // the saved places. Given places are not saved over the saved ones.
  std::vector<std::string> places;

  // The real program's: ProgramFolder(), the process's locale variables,
  // QMessageBox, the desktop's folder picker, save dialog and opener.
  static MainWindowEnvironment Default();
};

// The program's name and its desktop entry (parvello.desktop) for the
// desktop. No display name: Qt would append it to every window title.
void NameApplication();

// The places named on the command line (`parvello DIR...`), for
// MainWindowEnvironment::places: each made absolute against `current_folder`
// (which ends with '/') and ending with '/'; empty arguments are skipped.
std::vector<std::string> CommandLinePlaces(const std::vector<std::string>& arguments,
                                           const std::string& current_folder);

// The status line's colour after a run that did not end by itself.
inline const QColor kAbortedColour(255, 0, 0);

// The File mask presets, in menu order.
enum class MaskPreset { kImages, kVideos, kMusic, kDocuments, kArchives, kAnyFiles };
inline constexpr int kMaskPresetCount = 6;

class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowEnvironment environment = MainWindowEnvironment::Default());
  ~MainWindow() override;

  // The caption, also the title of every message box.
  static const QString& Caption();

  // The places in panel order (every entry but the add entry).
  std::vector<std::string> Places() const;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class DeletedRows;
  friend class MainWindowTestAccess;  // tests/ui/support: the workers and the status line

  // ---- Building -----------------------------------------------------------
  void BuildActions();
  void BuildMenus();
  void BuildLayout();
  QWidget* BuildFilesGroup(QWidget* parent);  // the results list and its buttons
  QWidget* BuildMaskPanel(QWidget* parent);   // the file mask and the start button
  // The tab order, F10 for the menu bar, the context menu keys of the list.
  void SetUpKeyboard();
  // The About and failed-deletions dialogs, the help window and the
  // deletion's row follower.
  void BuildDialogs();
  // Enables the commands the window's state allows: no search while one
  // runs or a deletion runs, no removal (delete, trash, link) while either
  // runs or nothing is marked.
  void UpdateActions();
  // Every caption from the phrase table in the current language; on each
  // QEvent::LanguageChange, which SwitchLanguage posts to the window (and Qt
  // hands on to its dialogs).
  void Retranslate();

  // ---- Start-up, close, settings, languages, help -------------------------
  void ResultsKeyPressed(QKeyEvent* event);
  // Whether the window may close now; asks first while a thread runs.
  bool MayClose();
  // Asks the close question for a running `thread`: true when the user
  // stopped it and it has ended, false when it goes on.
  bool StopForClose(platform::WorkerThread& thread, int32_t question);
  void LoadSettings();
  void SaveSettings();
  // The file mask for the search and the settings: the bytes the settings
  // file held while the field shows them unchanged (they may be text that
  // UTF-8 cannot show), else the field's text.
  std::string FileMask() const;
  // The remembered language file (found by its name in the language folders
  // when the install moved), or on a first start the desktop's language.
  void LoadStartupLanguage();
  void BuildLanguageMenu();
  void SwitchLanguage(QAction* sender);
  // A .chm beside the program goes to the desktop's viewer; else the help
  // window shows the page of the current language, English when it has none.
  void ShowHelp();

  // ---- Places -------------------------------------------------------------
  void AddPlace();
  void PlacePressed(Qt::MouseButtons buttons, const QPoint& point);
  void PlaceHovered(const QPoint& point);
  void PlacesLeft();
  void RemoveClickedPlace();
  void ChangeClickedPlace();
  void ToggleClickedPlaceProtection();
  // The protected entries' folders, each ending with '/'.
  std::vector<std::string> ProtectedPlaces() const;
  // Tells the results list which places are protected now.
  void ApplyProtectedPlaces();

  // ---- Search -------------------------------------------------------------
  void StartSearch();
  void ShowScannedFolder(const std::string& folder);
  void ShowComparedFiles(const std::string& path1, const std::string& path2);
  void SearchFinished();

  // ---- Scope, progress, stop, figures, preview (main_window_scope.cpp) ------
  void BuildScopeWidgets();
  // The Stop button, the progress bar and its label, in the status area.
  QWidget* BuildStatusArea(QWidget* parent);
  void ShowSearchOptions();
  void LoadScope();
  // The request of a search over Places() with the mask and the scope.
  engine::SearchRequest SearchRequestNow() const;
  void StopSearch();
  // The counters of `progress` in the status area: the folders and files
  // listed, then the part compared and the time left.
  void ShowProgress(const engine::SearchProgress& progress);
  void HideProgress();
  // The status line after a search or a stop, with the groups' figures.
  void ShowResultStatus(const engine::SearchResult& result);
  // While files are marked: how many and their size.
  void ShowMarkedStatus();
  // The excluded folders under the places they lie in.
  void ShowExclusions();
  void ExcludeFolderInClickedPlace();
  void RemoveClickedExclusion();
  void AddDroppedFolders(const std::vector<std::string>& folders);
  void ShowPreviewPane(bool shown);
  void UpdatePreview();
  // An entry's colour in the panel, pointed at or not.
  QColor EntryColour(const Place* place, bool hovered) const;

  // ---- Messages and the status line ---------------------------------------
  // A message box with the window's caption as title (unless `title` is given).
  QMessageBox::StandardButton ShowMessage(
      const std::string& text, QMessageBox::Icon icon,
      QMessageBox::StandardButtons buttons = QMessageBox::Ok,
      QMessageBox::StandardButton default_button = QMessageBox::NoButton,
      const QString* title = nullptr);
  // The status line: a text (the caller puts the leading blank) and its
  // colour; the window-text colour while a thread runs, red after a stop.
  void SetStatus(const QString& text);
  void SetStatusColour(const QColor& colour);
  QColor WindowTextColour() const;

  // ---- Actions on the results (main_window_actions.cpp) -------------------
  // The marking commands: one pass over the rows, one change notice.
  void MarkAll();
  void UnmarkAll();
  void InvertMarks();
  void MarkDuplicatesInEachGroup();
  void MarkSameNames();
  // Each group but the copy `rule` keeps (and its protected files).
  void MarkAllButKept(deletion::KeepRule rule);
  // The selected file; without one, a notice.
  void ShowSelectedProperties();
  void OpenSelectedFile();
  void ApplyMaskPreset(MaskPreset preset);
  // Asks first: the whole-group question when a group is marked whole (not
  // for links, which keep every content), else the count and size question.
  void RemoveMarkedFiles(deletion::RemovalAction action);
  // Starts `action` on the marked rows' files (DeletionItems).
  void StartDeletion(deletion::RemovalAction action, std::vector<deletion::DeletionItem> items,
                     deletion::KeptCopies kept);
  void DeletionFinished();
  void SaveMarkedToList();
  void ShowAbout();
  void OpenHomePage();
  void OpenSupportPage();

  MainWindowEnvironment environment_;
  // Outlives the threads: the destructor ends them first.
  QtDispatcher dispatcher_;

  // ---- Widgets, children of the window ------------------------------------
  QLabel* mask_label_ = nullptr;
  QLineEdit* mask_edit_ = nullptr;
  QPushButton* start_button_ = nullptr;
  PlacesPanel* places_panel_ = nullptr;
  QGroupBox* files_group_ = nullptr;
  QPushButton* delete_button_ = nullptr;
  QPushButton* trash_button_ = nullptr;
  QPushButton* save_button_ = nullptr;
  ResultsView* results_view_ = nullptr;
  QLabel* status_line_ = nullptr;
  QLabel* progress_label_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QTimer* progress_timer_ = nullptr;
  PreviewPane* preview_pane_ = nullptr;
  SearchOptionsDialog* search_options_dialog_ = nullptr;
  AboutDialog* about_dialog_ = nullptr;
  FailedDeletionsDialog* failed_deletions_dialog_ = nullptr;
  HelpWindow* help_window_ = nullptr;
  DeletedRows* deleted_rows_ = nullptr;

  // ---- Menus and actions ----------------------------------------------------
  QMenu* file_menu_ = nullptr;
  QAction* properties_action_ = nullptr;
  QAction* open_action_ = nullptr;
  QAction* exit_action_ = nullptr;
  QMenu* options_menu_ = nullptr;
  QMenu* mask_menu_ = nullptr;
  QAction* mask_preset_actions_[kMaskPresetCount] = {};
  QAction* add_place_action_ = nullptr;
  QMenu* languages_menu_ = nullptr;
  QAction* english_action_ = nullptr;  // data 0; the language items carry 1, 2, ...
  QMenu* operations_menu_ = nullptr;
  QAction* start_search_action_ = nullptr;
  QAction* delete_action_ = nullptr;
  QAction* trash_action_ = nullptr;
  QAction* link_action_ = nullptr;
  QAction* save_list_action_ = nullptr;
  QAction* stop_action_ = nullptr;
  QAction* search_options_action_ = nullptr;
  QMenu* view_menu_ = nullptr;
  QAction* preview_action_ = nullptr;
  QMenu* mark_menu_ = nullptr;
  QAction* mark_all_action_ = nullptr;
  QAction* unmark_all_action_ = nullptr;
  QAction* invert_marks_action_ = nullptr;
  QAction* mark_duplicates_action_ = nullptr;
  QAction* mark_same_names_action_ = nullptr;
  QAction* mark_but_newest_action_ = nullptr;
  QAction* mark_but_oldest_action_ = nullptr;
  QAction* mark_but_shortest_action_ = nullptr;
  QMenu* help_menu_ = nullptr;
  QAction* contents_action_ = nullptr;
  QAction* home_page_action_ = nullptr;
  QAction* support_action_ = nullptr;
  QAction* about_action_ = nullptr;
  QMenu* place_menu_ = nullptr;
  QAction* remove_place_action_ = nullptr;
  QAction* change_place_action_ = nullptr;
  QAction* protect_place_action_ = nullptr;  // checkable: the clicked place's protection
  QAction* exclude_inside_action_ = nullptr;
  QMenu* exclusion_menu_ = nullptr;
  QAction* remove_exclusion_action_ = nullptr;

  // ---- State ------------------------------------------------------------
  std::unique_ptr<engine::SearchJob> search_job_;
  std::unique_ptr<deletion::DeletionJob> deletion_job_;
  // Between the start of a job and its finish handler.
  bool searching_ = false;
  // The running search was asked to stop by Stop (not by the close question).
  bool stop_asked_ = false;
  bool deleting_ = false;
  // Entries of places_panel_, valid until removed from it.
  Place* hovered_place_ = nullptr;
  Place* clicked_place_ = nullptr;
  std::vector<std::string> language_files_;  // full paths; entry i has data i + 1
  std::string language_file_;                // full path of the language file in use, or empty
  // The DefaultLanguage the settings held, and whether they held one.
  std::string stored_language_;
  bool language_remembered_ = false;
  bool asking_to_close_ = false;
  std::string stored_mask_;          // FILE_MASK as read
  QString shown_mask_;               // the field's text made of it
  bool keep_settings_file_ = false;  // it is there but could not be read
  settings::ScopeSettings scope_;
  // The places the settings file held, saved back in place of the panel's
  // when the run was given places of its own.
  std::vector<std::string> saved_places_;
  std::vector<std::string> saved_protected_places_;
  QElapsedTimer compare_clock_;  // since the comparison's first progress
};

}  // namespace parvello::ui
