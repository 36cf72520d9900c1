// The main window: places panel, file mask, start button, results list,
// status line and menus; the search workflow, the places, the settings file
// and the interface language. The marking, file and deletion commands are
// declared in the block marked below and defined in main_window_actions.cpp.
//
// Threading: main thread only. The search and deletion threads reach the
// window through the dispatcher, whose calls run in the event loop.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deletion/deletion_job.h"
#include "engine/search_job.h"
#include "platform/program_folder.h"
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
class QPushButton;

namespace parvello::ui {

class AboutDialog;
class FailedDeletionsDialog;

// Everything the window takes from outside, so tests can point it elsewhere.
struct MainWindowEnvironment {
  // data: Parvello.ini and the deletion log; executable: the help files;
  // languages: the folders searched for *.lng.
  platform::ProgramFolders folders;
  MessageBoxFunction message_box = ShowMessageBox;
  // (owner, title, initial folder) -> chosen folder with '/', or empty.
  std::function<std::string(QWidget*, const QString&, const std::string&)> browse_for_folder;
  // The desktop's opener of files and web pages.
  shell::UrlOpener open_url;
  // Where the bundled help page is written out to be opened; empty: the
  // user's cache folder.
  std::string help_folder;

  // The real program's: ProgramFolder(), QMessageBox, the desktop's folder
  // picker and opener.
  static MainWindowEnvironment Default();
};

class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowEnvironment environment = MainWindowEnvironment::Default());
  ~MainWindow() override;

  // The caption, also the title of every message box.
  static const QString& Caption();

  // ---- Components -------------------------------------------------------
  QWidget* pnlBottom = nullptr;
  QLabel* lblFileMask = nullptr;
  QLineEdit* edFileMask = nullptr;
  QPushButton* btnStartSearch = nullptr;
  PlacesPanel* cbFolders = nullptr;
  QGroupBox* gbFiles = nullptr;
  QWidget* pnlMoving = nullptr;
  QPushButton* btnDeleteFiles = nullptr;
  QPushButton* btnSaveToList = nullptr;
  QPushButton* btnMoveFiles = nullptr;  // hidden, no command
  ResultsView* lvFiles = nullptr;
  QLabel* sbStatus = nullptr;
  QMenu* pmCategories = nullptr;
  QAction* mnuRemoveDir = nullptr;
  QAction* mnuChangeDir = nullptr;

  QMenu* mnuFile = nullptr;
  QAction* mnuProperties = nullptr;
  QAction* mnuView = nullptr;  // hidden
  QAction* mnuLaunch = nullptr;
  QAction* N3 = nullptr;
  QAction* mnuExit = nullptr;
  QMenu* mnuParameters = nullptr;
  QMenu* mnuFileMask = nullptr;
  QAction* mnuImageFiles = nullptr;  // the six presets carry their tag 0..5 as data()
  QAction* mnuVideoFiles = nullptr;
  QAction* mnuMusicalFiles = nullptr;
  QAction* mnuDocuments = nullptr;
  QAction* mnuCompressedFiles = nullptr;
  QAction* mnuAnyFiles = nullptr;
  QAction* mnuSpecifyFolder = nullptr;
  QMenu* mnuLanguages = nullptr;
  QAction* English1 = nullptr;  // tag 0; language items carry tag 1, 2, ... as data()
  QMenu* mnuOperations = nullptr;
  QAction* mnuStartSearch = nullptr;
  QAction* mnuDeleteFiles = nullptr;
  QAction* mnuSaveToList = nullptr;
  QMenu* mnuMark = nullptr;
  QAction* mnuSelectAll = nullptr;
  QAction* mnuUnselectAll = nullptr;
  QAction* mnuInvertSelection = nullptr;
  QAction* mnuSelectDuplicates1 = nullptr;
  QAction* mnuSelectDuplicates2 = nullptr;
  QMenu* mnuHelp = nullptr;
  QAction* mnuContents = nullptr;
  QAction* N1 = nullptr;  // hidden separator
  QAction* mnuHomePage = nullptr;
  QAction* mnuFeedback = nullptr;
  QAction* N2 = nullptr;
  QAction* mnuAbout = nullptr;

  // ---- State ------------------------------------------------------------
  std::unique_ptr<engine::SearchJob> SearchThread;
  std::unique_ptr<deletion::DeletionJob> DeletionThread;
  Place* HoveredPlace = nullptr;
  Place* ClickedPlace = nullptr;
  std::vector<std::string> LanguageFiles;  // full paths; entry i has tag i + 1
  std::string DefaultLanguage;             // full path of the language file in use, or empty

  // ---- Start-up, close, settings, languages, help -------------------------
  void ResultsKeyPressed(QKeyEvent* event);
  // Whether the window may close now; asks first while a thread runs.
  bool MayClose();
  void SaveOnClose();
  void LoadSettings();
  void SaveSettings();
  // The file mask for the search and the settings: the bytes the settings
  // file held while the field shows them unchanged (they may be text that
  // UTF-8 cannot show), else the field's text.
  std::string FileMask() const;
  void LoadStartupLanguage();
  void BuildLanguageMenu();
  void SwitchLanguage(QAction* sender);
  void ApplyPhrases();
  void ShowHelp();

  // ---- Places -------------------------------------------------------------
  void AddPlace();
  void PlacePressed(Qt::MouseButtons buttons, const QPoint& point);
  void PlaceHovered(const QPoint& point);
  void PlacesLeft();
  void RemoveClickedPlace();
  void ChangeClickedPlace();
  // The places in panel order (every entry but the last).
  std::vector<std::string> Places() const;

  // ---- Search -------------------------------------------------------------
  void StartSearch();
  void ShowScannedFolder(const std::string& folder);
  void ShowComparedFiles(const std::string& path1, const std::string& path2);
  void SearchFinished();

  // ---- For every command --------------------------------------------------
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
  MainWindowEnvironment& Environment() { return environment_; }
  platform::Dispatcher& Dispatcher() { return dispatcher_; }

  // ---- Marking, file commands, deletion, save to list, About, Information --
  // (Defined in main_window_actions.cpp.)
  // The marking commands: one pass over the rows, one change notice.
  void MarkAll();
  void UnmarkAll();
  void InvertMarks();
  void MarkDuplicatesInEachGroup();
  void MarkSameNames();
  // The selected file; without one, a notice.
  void ShowSelectedProperties();
  void OpenSelectedFile();
  void ViewSelectedFile();
  // `sender`: a File mask preset, its tag as data().
  void ApplyMaskPreset(QAction* sender);
  void ColumnRightClick(int column, const QPoint& point);
  void DeleteMarkedFiles();
  // Starts the deletion of the checked rows' files (DeletionItems).
  void StartDeletion(std::vector<deletion::DeletionItem> Items, deletion::KeptCopies Kept);
  void FileProcessed(deletion::DeletionJob& sender, const std::string& FileName, bool Deleted);
  void DeletionFinished();
  void SaveMarkedToList();
  void ShowAbout();
  void OpenHomePage();
  void OpenSupportPage();

  AboutDialog* frmAbout = nullptr;              // child of the window
  FailedDeletionsDialog* frmInformation = nullptr;  // child of the window
  // The save dialog of Save to list: the file chosen, or empty when cancelled.
  std::function<std::string(QWidget* owner)> dlgSaveFile;

 private:
  class DeletedRows;
  DeletedRows* deleted_rows_ = nullptr;  // child of the window

 public:
  // ---- end of the commands' block ----------------------------------------

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildLayout();
  // Binds the commands of the block above to their menu items and buttons.
  void ConnectCommands();
  void AddLanguageItem(const std::string& path, const std::string& name);
  // Asks the close question for a running `thread`: true when the user
  // stopped it and it has ended, false when it goes on.
  bool StopForClose(platform::WorkerThread& thread, int32_t question);

  MainWindowEnvironment environment_;
  // Outlives the threads: the destructor ends them first.
  QtDispatcher dispatcher_;
  bool asking_to_close_ = false;
  std::string stored_mask_;          // FILE_MASK as read
  QString shown_mask_;               // the field's text made of it
  bool keep_settings_file_ = false;  // it is there but could not be read
};

}  // namespace parvello::ui
