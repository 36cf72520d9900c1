/*
 * Builds the main window and turns its actions, its list and the reports of its worker jobs into
 * changes on screen and in the settings file. Menus, buttons and keys lead to shared QActions,
 * which UpdateActions enables from searching_, deleting_ and the number of marked rows.
 * StartSearch hands a request to a SearchJob, whose callbacks write the status line and end in
 * SearchFinished, which fills the results model. The last entry of places_panel_ is the one that
 * adds a place, and code that walks the places stops before it. A language change arrives as an
 * event and ends in Retranslate.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <utility>

#include "localisation/language_files.h"
#include "localisation/phrase_table.h"
#include "localisation/phrases.h"
#include "platform/folder_path.h"
#include "platform/version.h"
#include "settings/settings_file.h"
#include "settings/view_settings.h"
#include "ui/accessibility.h"
#include "ui/desktop_services.h"
#include "ui/help_window.h"
#include "ui/phrase_text.h"
#include "ui/preview_pane.h"
#include "ui/search_options_dialog.h"

// Resources compiled into a static library must be registered by name.
static void InitParvelloResources() { Q_INIT_RESOURCE(parvello); }

namespace parvello::ui {
namespace {

using namespace localisation;

// Each kind of entry has a colour at rest and one under the mouse; EntryColour picks from these
// six.
const QColor kPlaceColour(255, 255, 0);        // yellow
const QColor kAddEntryColour(255, 234, 255);   // 0xFFEAFF
const QColor kExclusionColour(224, 224, 224);  // light grey
const QColor kPlaceHoverColour(0, 255, 0);     // lime
const QColor kAddEntryHoverColour(255, 0, 0);  // red
const QColor kExclusionHoverColour(255, 170, 0);

// The desktop's icon of that name where its theme has one, else ours.
QIcon ThemeIcon(const char* name, const char* ours) {
  return QIcon::fromTheme(QLatin1String(name), QIcon(QLatin1String(ours)));
}

// Qt takes a single '&' in a menu text as the mark of the access key and does not show it.
// Doubled, it appears as one: "A&B" becomes "A&&B". Needed for texts that come from outside, such
// as the names of language files.
QString EscapeMnemonics(QString text) {
  return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

void NameApplication() {
  QApplication::setApplicationName(QStringLiteral("parvello"));
  QApplication::setDesktopFileName(QStringLiteral("parvello"));
}

// The pickers and the URL opener are held as functions, so a caller can put in others before
// building the window. The places are not filled here; main() sets them from the command line
// afterwards.
MainWindowEnvironment MainWindowEnvironment::Default() {
  MainWindowEnvironment environment;
  environment.folders = platform::ProgramFolder();
  environment.locale = localisation::ReadLocaleEnvironment();
  environment.browse_for_folder = BrowseForFolder;
  environment.choose_list_file = ChooseListFile;
  environment.open_url = OpenWithDesktop;
  return environment;
}

const QString& MainWindow::Caption() {
  // Built at the first call and kept until the program ends, so the reference handed out stays
  // valid. ShowMessage and the folder picker use it as their title too.
  static const QString caption =
      QStringLiteral("Parvello V") + QString::fromLatin1(platform::kShortVersion);
  return caption;
}

MainWindow::MainWindow(MainWindowEnvironment environment) : environment_(std::move(environment)) {
  InitParvelloResources();
  // An environment put together by hand may lack an opener, and calling an empty std::function
  // throws.
  if (!environment_.open_url) environment_.open_url = OpenWithDesktop;
  setWindowTitle(Caption());
  setWindowIcon(ThemeIcon("parvello", ":/icons/parvello.svg"));
  // The order counts: the menus take in the actions, and the layout copies icons from them and
  // connects buttons to them, so the actions must exist first.
  BuildActions();
  BuildMenus();
  BuildLayout();
  BuildDialogs();
  BuildScopeWidgets();

  // LoadSettings writes into the places, the mask field and the preview pane, so it follows the
  // building. BuildLanguageMenu fills language_files_, and LoadStartupLanguage needs both that
  // list and the language name read from the settings.
  LoadSettings();
  BuildLanguageMenu();
  LoadStartupLanguage();
  UpdateActions();

  // A client area of 640 x 652 at 96 dpi, centred on the desktop.
  resize(640, 652 + menuBar()->sizeHint().height());
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow() {
  // The threads' events point at this window; end the threads while it is whole.
  for (platform::WorkerThread* thread : {static_cast<platform::WorkerThread*>(search_job_.get()),
                                         static_cast<platform::WorkerThread*>(deletion_job_.get())})
    if (thread) thread->OnTerminate = nullptr;
  if (search_job_) {
    search_job_->OnScanFolder = nullptr;
    search_job_->OnCompareFiles = nullptr;
  }
  if (deletion_job_) deletion_job_->OnFileProcessed = nullptr;
  // Ended here in the body, no other member of the window has been destroyed yet while the jobs
  // go.
  search_job_.reset();
  deletion_job_.reset();
}

void MainWindow::BuildActions() {
  // Makes an action owned by the window and runs `command`, a member function or a lambda, when it
  // is triggered. The object name does not depend on the language; the visible text comes later
  // from Retranslate, except for English, which has a fixed one.
  const auto make = [this](const char* name, auto command) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, command);
    return action;
  };
  properties_action_ = make("properties_action", &MainWindow::ShowSelectedProperties);
  open_action_ = make("open_action", &MainWindow::OpenSelectedFile);
  exit_action_ = make("exit_action", &QWidget::close);

  // The index is cast to MaskPreset, and Retranslate names the same actions from its own table
  // kPresets. The enumeration and both tables must keep one order, or a menu item would set the
  // mask of another.
  static constexpr const char* kPresetNames[kMaskPresetCount] = {
      "image_files_action",    "video_files_action",   "music_files_action",
      "document_files_action", "archive_files_action", "any_files_action"};
  for (int i = 0; i < kMaskPresetCount; ++i)
    mask_preset_actions_[i] =
        make(kPresetNames[i], [this, i] { ApplyMaskPreset(static_cast<MaskPreset>(i)); });
  add_place_action_ = make("add_place_action", &MainWindow::AddPlace);
  english_action_ = make("english_action", [this] { SwitchLanguage(english_action_); });
  english_action_->setText(QStringLiteral("English"));
  // Zero stands for the built-in phrases; the language files are numbered from 1 in
  // BuildLanguageMenu.
  english_action_->setData(0);

  start_search_action_ = make("start_search_action", &MainWindow::StartSearch);
  start_search_action_->setIcon(ThemeIcon("system-search", ":/icons/start.svg"));
  delete_action_ =
      make("delete_action", [this] { RemoveMarkedFiles(deletion::RemovalAction::kDelete); });
  delete_action_->setIcon(ThemeIcon("edit-delete", ":/icons/delete.svg"));
  trash_action_ =
      make("trash_action", [this] { RemoveMarkedFiles(deletion::RemovalAction::kTrash); });
  trash_action_->setIcon(ThemeIcon("user-trash", ":/icons/trash.svg"));
  link_action_ = make("link_action", [this] { RemoveMarkedFiles(deletion::RemovalAction::kLink); });
  save_list_action_ = make("save_list_action", &MainWindow::SaveMarkedToList);
  save_list_action_->setIcon(ThemeIcon("document-save", ":/icons/save.svg"));

  mark_all_action_ = make("mark_all_action", &MainWindow::MarkAll);
  mark_all_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  unmark_all_action_ = make("unmark_all_action", &MainWindow::UnmarkAll);
  // The keypad modifier ties the short-cut to the minus of the numeric keypad, not the one in the
  // main row.
  unmark_all_action_->setShortcut(
      QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)));
  invert_marks_action_ = make("invert_marks_action", &MainWindow::InvertMarks);
  invert_marks_action_->setShortcut(
      QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Asterisk)));
  mark_duplicates_action_ = make("mark_duplicates_action", &MainWindow::MarkDuplicatesInEachGroup);
  mark_same_names_action_ = make("mark_same_names_action", &MainWindow::MarkSameNames);
  mark_but_newest_action_ =
      make("mark_but_newest_action", [this] { MarkAllButKept(deletion::KeepRule::kNewest); });
  mark_but_oldest_action_ =
      make("mark_but_oldest_action", [this] { MarkAllButKept(deletion::KeepRule::kOldest); });
  mark_but_shortest_action_ = make("mark_but_shortest_action",
                                   [this] { MarkAllButKept(deletion::KeepRule::kShortestPath); });

  contents_action_ = make("contents_action", &MainWindow::ShowHelp);
  contents_action_->setShortcut(QKeySequence(Qt::Key_F1));
  home_page_action_ = make("home_page_action", &MainWindow::OpenHomePage);
  support_action_ = make("support_action", &MainWindow::OpenSupportPage);
  about_action_ = make("about_action", &MainWindow::ShowAbout);

  remove_place_action_ = make("remove_place_action", &MainWindow::RemoveClickedPlace);
  change_place_action_ = make("change_place_action", &MainWindow::ChangeClickedPlace);
  protect_place_action_ = make("protect_place_action", &MainWindow::ToggleClickedPlaceProtection);
  protect_place_action_->setCheckable(true);
  exclude_inside_action_ = make("exclude_inside_action", &MainWindow::ExcludeFolderInClickedPlace);
  remove_exclusion_action_ = make("remove_exclusion_action", &MainWindow::RemoveClickedExclusion);

  search_options_action_ = make("search_options_action", &MainWindow::ShowSearchOptions);
  stop_action_ = make("stop_action", &MainWindow::StopSearch);
  // UpdateActions enables this action only while a search runs, so at other times Escape is not
  // taken by it.
  stop_action_->setShortcut(QKeySequence(Qt::Key_Escape));
  preview_action_ = make("preview_action", &MainWindow::ShowPreviewPane);
  preview_action_->setCheckable(true);
}

void MainWindow::BuildMenus() {
  const auto add_menu = [](QMenu* menu, const char* name) {
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
  };
  // The menus start without titles, which Retranslate sets; the object names are what stays the
  // same in every language.
  file_menu_ = add_menu(menuBar()->addMenu(QString()), "file_menu");
  file_menu_->addActions({properties_action_, open_action_});
  file_menu_->addSeparator();
  file_menu_->addAction(exit_action_);

  options_menu_ = add_menu(menuBar()->addMenu(QString()), "options_menu");
  mask_menu_ = add_menu(options_menu_->addMenu(QString()), "mask_menu");
  for (QAction* preset : mask_preset_actions_) mask_menu_->addAction(preset);
  options_menu_->addAction(search_options_action_);
  options_menu_->addAction(add_place_action_);
  languages_menu_ = add_menu(options_menu_->addMenu(QString()), "languages_menu");
  languages_menu_->addAction(english_action_);

  operations_menu_ = add_menu(menuBar()->addMenu(QString()), "operations_menu");
  operations_menu_->addActions({start_search_action_, stop_action_, delete_action_, trash_action_,
                                link_action_, save_list_action_});

  mark_menu_ = add_menu(menuBar()->addMenu(QString()), "mark_menu");
  mark_menu_->addActions({mark_all_action_, unmark_all_action_, invert_marks_action_,
                          mark_duplicates_action_, mark_same_names_action_});
  mark_menu_->addSeparator();
  mark_menu_->addActions(
      {mark_but_newest_action_, mark_but_oldest_action_, mark_but_shortest_action_});

  view_menu_ = add_menu(menuBar()->addMenu(QString()), "view_menu");
  view_menu_->addAction(preview_action_);

  help_menu_ = add_menu(menuBar()->addMenu(QString()), "help_menu");
  help_menu_->addAction(contents_action_);
  help_menu_->addActions({home_page_action_, support_action_});
  help_menu_->addSeparator();
  help_menu_->addAction(about_action_);

  // This menu is not on the menu bar: PlacePressed pops it up at the mouse, and its actions work
  // on clicked_place_.
  place_menu_ = add_menu(new QMenu(this), "place_menu");
  place_menu_->addActions({remove_place_action_, change_place_action_, exclude_inside_action_});
  place_menu_->addSeparator();
  place_menu_->addAction(protect_place_action_);
}

void MainWindow::BuildLayout() {
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(4, 2, 4, 0);
  column->setSpacing(2);
  outer->addLayout(column, 1);
  column->addWidget(BuildFilesGroup(central), 1);

  places_panel_ = new PlacesPanel(central);
  places_panel_->setObjectName(QStringLiteral("places_panel"));
  places_panel_->setFixedHeight(119);
  // The entry that adds a place goes in first and stays last, because places are inserted at
  // Count() - 1. With two places Count() is 3, and loops running while i + 1 < Count() visit 0 and
  // 1 only. Its caption is empty until Retranslate sets it.
  places_panel_->Insert(0, std::string(), kAddEntryColour);
  connect(places_panel_, &PlacesPanel::Pressed, this, &MainWindow::PlacePressed);
  connect(places_panel_, &PlacesPanel::Hovered, this, &MainWindow::PlaceHovered);
  connect(places_panel_, &PlacesPanel::Left, this, &MainWindow::PlacesLeft);
  column->addWidget(places_panel_);

  column->addWidget(BuildMaskPanel(central));

  status_line_ = new QLabel(central);
  status_line_->setObjectName(QStringLiteral("status_line"));
  status_line_->setTextFormat(Qt::PlainText);
  status_line_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  status_line_->setIndent(2);
  QFont bold = status_line_->font();
  bold.setBold(true);
  status_line_->setFont(bold);
  // Grows with the font but never falls below 19 pixels: a text height of 14 gives 18 and so 19, a
  // height of 20 gives 24.
  status_line_->setFixedHeight(std::max(19, status_line_->fontMetrics().height() + 4));
  // Long paths must not widen the window.
  status_line_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // Its name is its text, which changes all the time; robots find it by this.
  status_line_->setAccessibleDescription(QStringLiteral("status line"));
  outer->addWidget(BuildStatusArea(central));

  setCentralWidget(central);

  // Qt sets a tab order only between widgets of the same window, so this waits until the central
  // widget is in place.
  SetUpKeyboard();
}

QWidget* MainWindow::BuildFilesGroup(QWidget* parent) {
  files_group_ = new QGroupBox(parent);
  files_group_->setObjectName(QStringLiteral("files_group"));
  auto* files = new QVBoxLayout(files_group_);
  files->setContentsMargins(4, 4, 4, 0);
  files->setSpacing(0);
  results_view_ = new ResultsView(files_group_);
  results_view_->setObjectName(QStringLiteral("results_view"));
  // Lets eventFilter see the keys pressed in the list, where Return opens the selected file.
  results_view_->installEventFilter(this);
  // The column headings have no menu.
  results_view_->header()->setContextMenuPolicy(Qt::PreventContextMenu);
  // Goes through the action, as the buttons below do, so a double click does the same as the menu
  // item and nothing while the action is disabled.
  connect(results_view_, &ResultsView::DoubleClicked, open_action_, &QAction::trigger);
  connect(results_view_, &ResultsView::ContextMenuRequested, this,
          [this](const std::string& folder, const std::string& file_name, const QPoint& at) {
            ShowShellContextMenu(results_view_, folder, file_name, at, environment_.open_url);
          });
  ResultsModel& model = results_view_->Model();
  // Marking, refilling and removing rows can all change CheckedCount(), on which the deletion
  // commands depend.
  connect(&model, &QAbstractItemModel::dataChanged, this, &MainWindow::UpdateActions);
  connect(&model, &QAbstractItemModel::modelReset, this, &MainWindow::UpdateActions);
  connect(&model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::UpdateActions);
  auto* list_and_preview = new QHBoxLayout;
  list_and_preview->setSpacing(4);
  // Stretch 3 to 1: with the preview shown, the list takes about three quarters of the width. A
  // hidden pane takes no room, so the list then has it all.
  list_and_preview->addWidget(results_view_, 3);
  preview_pane_ = new PreviewPane(files_group_);
  preview_pane_->setObjectName(QStringLiteral("preview_pane"));
  preview_pane_->hide();
  list_and_preview->addWidget(preview_pane_, 1);
  files->addLayout(list_and_preview, 1);
  auto* file_buttons = new QWidget(files_group_);
  file_buttons->setFixedHeight(37);
  auto* moving = new QHBoxLayout(file_buttons);
  moving->setContentsMargins(2, 6, 2, 6);
  moving->setSpacing(6);
  delete_button_ = new QPushButton(delete_action_->icon(), QString(), file_buttons);
  delete_button_->setObjectName(QStringLiteral("delete_button"));
  connect(delete_button_, &QPushButton::clicked, delete_action_, &QAction::trigger);
  trash_button_ = new QPushButton(trash_action_->icon(), QString(), file_buttons);
  trash_button_->setObjectName(QStringLiteral("trash_button"));
  connect(trash_button_, &QPushButton::clicked, trash_action_, &QAction::trigger);
  save_button_ = new QPushButton(save_list_action_->icon(), QString(), file_buttons);
  save_button_->setObjectName(QStringLiteral("save_button"));
  connect(save_button_, &QPushButton::clicked, save_list_action_, &QAction::trigger);
  for (QPushButton* button : {delete_button_, trash_button_, save_button_}) {
    button->setMinimumSize(163, 25);
    moving->addWidget(button);
  }
  moving->addStretch(1);
  files->addWidget(file_buttons);
  return files_group_;
}

QWidget* MainWindow::BuildMaskPanel(QWidget* parent) {
  auto* bottom_panel = new QWidget(parent);
  bottom_panel->setFixedHeight(41);
  auto* bottom = new QHBoxLayout(bottom_panel);
  bottom->setContentsMargins(8, 6, 7, 6);
  bottom->setSpacing(6);
  mask_label_ = new QLabel(bottom_panel);
  mask_label_->setObjectName(QStringLiteral("mask_label"));
  // Stands only until LoadSettings puts the stored mask in its place.
  mask_edit_ = new QLineEdit(QStringLiteral("*.txt"), bottom_panel);
  mask_edit_->setObjectName(QStringLiteral("mask_edit"));
  mask_edit_->setFixedWidth(188);
  // A stored mask of any length shows whole (the default cuts at 32,767).
  mask_edit_->setMaxLength(std::numeric_limits<int>::max());
  // Needed for the keypad '*', which eventFilter must claim before the short-cut gets it.
  mask_edit_->installEventFilter(this);
  // With a buddy, an access key in the label's text moves the focus to the mask field.
  mask_label_->setBuddy(mask_edit_);
  start_button_ = new QPushButton(bottom_panel);
  start_button_->setObjectName(QStringLiteral("start_button"));
  start_button_->setMinimumSize(161, 25);
  QIcon glyph;
  glyph.addFile(QStringLiteral(":/icons/start.svg"), QSize(16, 16), QIcon::Normal);
  glyph.addFile(QStringLiteral(":/icons/start_disabled.svg"), QSize(16, 16), QIcon::Disabled);
  start_button_->setIcon(glyph);
  // QIcon has no state for a button held down, so the picture is swapped by hand on press and
  // release. The icon put back carries both the normal and the disabled picture, so the button
  // still looks right once a search disables it.
  const QIcon pressed(QStringLiteral(":/icons/start_pressed.svg"));
  connect(start_button_, &QPushButton::pressed, this,
          [this, pressed] { start_button_->setIcon(pressed); });
  connect(start_button_, &QPushButton::released, this,
          [this, glyph] { start_button_->setIcon(glyph); });
  connect(start_button_, &QPushButton::clicked, start_search_action_, &QAction::trigger);
  bottom->addWidget(mask_label_);
  bottom->addWidget(mask_edit_);
  bottom->addStretch(1);
  bottom->addWidget(start_button_);
  return bottom_panel;
}

void MainWindow::SetUpKeyboard() {
  QWidget* const tab_order[] = {mask_edit_,     start_button_, places_panel_, results_view_,
                                delete_button_, trash_button_, save_button_};
  // Links neighbours in pairs: seven widgets need six calls, (0,1) to (5,6). The condition i + 1 <
  // size keeps the second index inside the array.
  for (std::size_t i = 0; i + 1 < std::size(tab_order); ++i)
    QWidget::setTabOrder(tab_order[i], tab_order[i + 1]);
  AddContextMenuKeys(*results_view_);
  // F10 opens the first menu of the menu bar, as on other desktops; the
  // arrows go on from there.
  connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this, [this] {
    for (QAction* menu : menuBar()->actions())
      if (menu->isVisible() && menu->isEnabled()) {
        // Only the first menu that can be used is opened; the return ends the search for one.
        menuBar()->setActiveAction(menu);
        return;
      }
  });
}

void MainWindow::UpdateActions() {
  // A search and a deletion exclude each other. With neither running, searching is allowed, and
  // removing as well once a row is marked; during a search only Stop is left of these commands.
  // Call this after any change of searching_ or deleting_, since nothing else follows those flags.
  const bool may_search = !searching_ && !deleting_;
  const bool may_remove = may_search && results_view_->Model().CheckedCount() > 0;
  start_search_action_->setEnabled(may_search);
  start_button_->setEnabled(may_search);
  for (QAction* action : {delete_action_, trash_action_, link_action_})
    action->setEnabled(may_remove);
  // The buttons are separate widgets that merely trigger the actions, so their enabled state must
  // be set as well.
  delete_button_->setEnabled(may_remove);
  trash_button_->setEnabled(may_remove);
  stop_action_->setEnabled(searching_);
  stop_button_->setEnabled(searching_);
  // The deletion's row follower counts rows as they stood at its start.
  results_view_->header()->setSectionsClickable(!deleting_);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == results_view_ && event->type() == QEvent::KeyPress)
    ResultsKeyPressed(static_cast<QKeyEvent*>(event));
  // Keypad '*' is the short-cut of Invert selection; in the mask field it
  // types the '*' of a mask instead.
  if (watched == mask_edit_ && event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting the override makes Qt deliver the key to the field as ordinary typing. The
    // modifiers are compared for equality, so a combination such as Ctrl with keypad '*' is not
    // claimed.
    if (key->key() == Qt::Key_Asterisk && key->modifiers() == Qt::KeypadModifier) event->accept();
  }
  // The event is passed on, so watching a key here does not take it from the list or the field.
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::ResultsKeyPressed(QKeyEvent* event) {
  // Key_Return is the main key and Key_Enter the one on the keypad; both count.
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return;
  // Tests the one bit, as the keypad's Enter brings its own modifier and a comparison with Alt
  // alone would miss it.
  if (event->modifiers() & Qt::AltModifier)
    properties_action_->trigger();
  else
    open_action_->trigger();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // An ignored event keeps the window open. The settings are written only once closing is certain,
  // so a refused close leaves the file untouched.
  if (!MayClose()) {
    event->ignore();
    return;
  }
  SaveSettings();
  event->accept();
}

// True only when no job was still running at the call. If the user agrees to stop one, the job is
// ended but the answer is still false: the window stays, and the next close request finds nothing
// running. A job that had already finished is simply dropped and does not stand in the way.
bool MainWindow::MayClose() {
  if (asking_to_close_) return false;  // a close request while the question is on screen
  bool can_close = true;
  if (search_job_) {
    if (!search_job_->Finished()) {
      can_close = false;
      if (!StopForClose(*search_job_, phConfirmStopSearch)) return false;
    }
    // Comes after StopForClose has waited for the end: SearchFinished runs during that wait and
    // still reads the result from search_job_.
    search_job_.reset();
  }
  if (deletion_job_) {
    if (!deletion_job_->Finished()) {
      can_close = false;
      if (!StopForClose(*deletion_job_, phConfirmStopDeletion)) return false;
    }
    deletion_job_.reset();
  }
  return can_close;
}

bool MainWindow::StopForClose(platform::WorkerThread& thread, int32_t question) {
  // Held at its next check point, the worker makes no progress while the
  // user reads the question; the event loop of the box still serves it.
  thread.Hold();
  // The box runs its own event loop, in which a second close request can arrive; MayClose turns it
  // away while this is set, so the question is not asked twice.
  asking_to_close_ = true;
  const auto answer = ShowMessage(GetPhrase(question), QMessageBox::Question,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  asking_to_close_ = false;
  // Anything but Yes lets the job go on from where it was held. No is the default button, so a
  // bare Enter does not stop the work.
  if (answer != QMessageBox::Yes) {
    thread.Resume();
    return false;
  }
  // The stop is asked for while the worker is still held, so it wakes with the request already
  // made. Without the Resume, WaitFor would wait for a thread that cannot go on.
  thread.Terminate();
  thread.Resume();
  thread.WaitFor();  // serves the hand-overs, the termination event included
  return true;
}

void MainWindow::LoadSettings() {
  std::string unreadable;
  const settings::Settings stored =
      settings::LoadSettings(environment_.folders.data + settings::kSettingsFileName, &unreadable);
  // Kept apart from the panel, which may show the command line's places instead; SaveSettings
  // writes these back after such a run.
  saved_places_ = stored.places;
  saved_protected_places_ = stored.protected_places;
  for (const std::string& place : environment_.places.empty() ? stored.places : environment_.places)
    if (!place.empty()) places_panel_->Insert(places_panel_->Count() - 1, place, kPlaceColour);
  // ProtectedPlaces saves captions passed through WithSlash, so a stored path may differ from the
  // caption by its final slash. Both sides go through it here, and /data and /data/ count as the
  // same place. A stored path that matches no entry is passed over.
  for (const std::string& place : stored.protected_places)
    for (int i = 0; i + 1 < places_panel_->Count(); ++i)
      if (platform::WithSlash(places_panel_->At(i)->caption) == platform::WithSlash(place))
        places_panel_->SetProtected(places_panel_->At(i), true);
  ApplyProtectedPlaces();
  // The bytes from the file and the text made from them are kept as a pair; FileMask compares
  // against the text to tell whether the user has edited the mask.
  stored_mask_ = stored.file_mask;
  shown_mask_ = FromBytes(stored_mask_);
  mask_edit_->setText(shown_mask_);
  stored_language_ = stored.default_language;
  language_remembered_ = stored.language_remembered;
  // From here on an unreadable settings file also blocks SaveSettings, so its contents are not
  // overwritten with defaults.
  keep_settings_file_ = !unreadable.empty();
  LoadScope();
  const bool preview =
      settings::LoadViewSettings(environment_.folders.data + settings::kSettingsFileName).preview;
  // setChecked does not emit triggered, so ShowPreviewPane does not run and the pane's visibility
  // is set separately.
  preview_action_->setChecked(preview);
  preview_pane_->setVisible(preview);
  // Told once, over the window as it appears, in the language then in use.
  if (keep_settings_file_)
    QTimer::singleShot(0, this, [this, unreadable] {
      // Runs from the event loop after LoadSettings has returned, which is why the lambda holds
      // its own copy of the text.
      ShowMessage(GetPhrase(phSettingsUnreadable) + "\n" + unreadable, QMessageBox::Warning);
    });
}

void MainWindow::SaveSettings() {
  // The user was told at start-up that this file is left as it is.
  if (keep_settings_file_) return;
  // A run on the command line's places leaves the saved places and their
  // protection as they were.
  const bool own_places = environment_.places.empty();
  const settings::Settings current{
      own_places ? Places() : saved_places_, FileMask(),
      StoredLanguageName(language_file_, environment_.folders.languages), false,
      own_places ? ProtectedPlaces() : saved_protected_places_};
  // The general, scope and view settings go into the file in a single update, and the view
  // settings take the state of the preview action as it is now.
  const settings::SaveResult result = settings::UpdateSettingsFile(
      environment_.folders.data + settings::kSettingsFileName, [&](settings::IniFile& ini) {
        settings::WriteSettings(current, ini);
        settings::WriteScopeSettings(scope_, ini);
        settings::WriteViewSettings({preview_action_->isChecked()}, ini);
      });
  // A file that cannot be written is given up without a word; one left alone
  // on purpose is explained.
  if (!result.refusal.empty())
    ShowMessage(GetPhrase(phSettingsNotSaved) + "\n" + result.refusal, QMessageBox::Warning);
}

std::string MainWindow::FileMask() const {
  const QString text = mask_edit_->text();
  // Text made from bytes that are not valid UTF-8 need not turn back into the same bytes. While
  // the field still shows what was loaded, the stored bytes are returned, so saving an untouched
  // mask does not change it.
  return text == shown_mask_ ? stored_mask_ : text.toStdString();
}

void MainWindow::LoadStartupLanguage() {
  // Loaded first, so the built-in phrases are in use when no language file is found;
  // language_file_ is then empty.
  LoadDefaultPhrases();
  // A remembered choice wins over the desktop's locale, which is asked only when nothing is
  // remembered.
  if (language_remembered_) {
    // Only the files the Languages menu offers count.
    language_file_ = FindStoredLanguage(
        stored_language_, environment_.folders.languages, [this](const std::string& path) {
          return std::find(language_files_.begin(), language_files_.end(), path) !=
                 language_files_.end();
        });
    // A full path that is gone stays the choice, as a file chosen that cannot be read.
    if (language_file_.empty() && stored_language_.starts_with('/'))
      language_file_ = stored_language_;
  } else {
    language_file_ = DesktopLanguageFile(environment_.locale, language_files_);
  }
  if (!language_file_.empty()) Translator().LoadLanguageFile(language_file_);
  // Sent, not posted: the window and its dialogs show the language at once.
  QEvent change(QEvent::LanguageChange);
  // Reaches Retranslate before this call returns. It touches nearly every widget of the window, so
  // the language must be loaded after all of them are built.
  QCoreApplication::sendEvent(this, &change);
}

void MainWindow::BuildLanguageMenu() {
  for (const LanguageFile& file : FindLanguageFiles(environment_.folders.languages)) {
    language_files_.push_back(file.path);
    QAction* item = languages_menu_->addAction(EscapeMnemonics(FromBytes(file.name)));
    // The size is taken after the path is added, so the first file gets 1 and lies at index 0;
    // SwitchLanguage subtracts the one again.
    item->setData(static_cast<int>(language_files_.size()));
    connect(item, &QAction::triggered, this, [this, item] { SwitchLanguage(item); });
  }
}

void MainWindow::SwitchLanguage(QAction* sender) {
  const int item = sender->data().toInt();
  if (item == 0) {
    Translator().RestoreDefaultPhrases();
    language_file_.clear();
  } else {
    // With three language files the numbers 1 to 3 pass; anything else would index outside the
    // list.
    if (item < 1 || static_cast<std::size_t>(item) > language_files_.size()) return;
    language_file_ = language_files_[static_cast<std::size_t>(item) - 1];
    // A name that is no readable file is kept as the choice but changes nothing.
    if (!Translator().LoadLanguageFile(language_file_)) return;
  }
  // Posted, so the texts change after the menu's handler has returned. The event queue takes
  // ownership and deletes the event, so it must come from new, unlike the local one in
  // LoadStartupLanguage.
  QCoreApplication::postEvent(this, new QEvent(QEvent::LanguageChange));
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QMainWindow::changeEvent(event);
}

// Gives the window's own widgets and actions their texts anew. A new one with a translated text
// needs its line here, or it stays blank or in the former language.
void MainWindow::Retranslate() {
  mask_label_->setText(PhraseText(phFileMaskLabel));
  start_button_->setText(PhraseText(phStartSearchButton));
  add_place_action_->setText(PhraseText(phAddPlace));
  // The entry that adds a place is addressed by position, as the last one, and takes plain bytes
  // where the widgets take a QString.
  places_panel_->SetCaption(places_panel_->At(places_panel_->Count() - 1), GetPhrase(phAddPlace));
  files_group_->setTitle(PhraseText(phFilesGroup));
  save_button_->setText(PhraseText(phSaveToListButton));
  delete_button_->setText(PhraseText(phDeleteFilesButton));
  trash_button_->setText(PhraseText(phMoveToTrashButton));
  remove_place_action_->setText(PhraseText(phRemovePlace));
  change_place_action_->setText(PhraseText(phChangePlace));
  protect_place_action_->setText(PhraseText(phMenuProtectPlace));
  exclude_inside_action_->setText(PhraseText(phExcludeFolderInside));
  remove_exclusion_action_->setText(PhraseText(phRemoveExclusion));
  search_options_action_->setText(PhraseText(phSearchOptionsMenu));
  stop_action_->setText(PhraseText(phStop));
  stop_button_->setText(PhraseText(phStop));
  progress_bar_->setAccessibleName(PhraseText(phComparisonProgress));
  view_menu_->setTitle(PhraseText(phMenuView));
  preview_action_->setText(PhraseText(phMenuPreview));
  file_menu_->setTitle(PhraseText(phMenuFile));
  properties_action_->setText(PhraseText(phMenuProperties));
  open_action_->setText(PhraseText(phMenuLaunch));
  exit_action_->setText(PhraseText(phMenuExit));
  options_menu_->setTitle(PhraseText(phMenuParameters));
  mask_menu_->setTitle(PhraseText(phMenuFileMask));
  // Same order as the names in BuildActions, since both are used with the same index.
  static constexpr Phrase kPresets[kMaskPresetCount] = {phMenuImageFiles,      phMenuVideoFiles,
                                                        phMenuMusicalFiles,    phMenuDocuments,
                                                        phMenuCompressedFiles, phMenuAnyFiles};
  for (int i = 0; i < kMaskPresetCount; ++i)
    mask_preset_actions_[i]->setText(PhraseText(kPresets[i]));
  languages_menu_->setTitle(PhraseText(phMenuLanguages));
  operations_menu_->setTitle(PhraseText(phMenuOperations));
  start_search_action_->setText(PhraseText(phMenuStartSearch));
  delete_action_->setText(PhraseText(phMenuDeleteFiles));
  trash_action_->setText(PhraseText(phMenuMoveToTrash));
  link_action_->setText(PhraseText(phMenuReplaceByHardLinks));
  save_list_action_->setText(PhraseText(phMenuSaveToList));
  mark_menu_->setTitle(PhraseText(phMenuMark));
  mark_all_action_->setText(PhraseText(phMenuSelectAll));
  unmark_all_action_->setText(PhraseText(phMenuUnselectAll));
  invert_marks_action_->setText(PhraseText(phMenuInvertSelection));
  mark_duplicates_action_->setText(PhraseText(phMenuSelectDuplicates));
  mark_same_names_action_->setText(PhraseText(phMenuSelectSameName));
  mark_but_newest_action_->setText(PhraseText(phMenuSelectAllButNewest));
  mark_but_oldest_action_->setText(PhraseText(phMenuSelectAllButOldest));
  mark_but_shortest_action_->setText(PhraseText(phMenuSelectAllButShortestPath));
  help_menu_->setTitle(PhraseText(phMenuHelp));
  contents_action_->setText(PhraseText(phMenuContents));
  home_page_action_->setText(PhraseText(phMenuHomePage));
  support_action_->setText(PhraseText(phMenuFeedback));
  about_action_->setText(PhraseText(phMenuAbout));
  // In the order of the model's columns. The array has a fixed size, so a column added to the
  // model without a phrase here would compile and silently get the phrase numbered zero.
  static constexpr Phrase kColumns[ResultsModel::ColumnCount] = {
      phColumnName, phColumnDate, phColumnSize, phColumnCrc, phColumnLocation};
  for (int column = 0; column < ResultsModel::ColumnCount; ++column)
    results_view_->Model().SetColumnCaption(column, PhraseText(kColumns[column]));
}

void MainWindow::ShowHelp() {
  // Tries a help file through the desktop first. If there is none or the launcher does not start,
  // the HTML pages are tried in turn, and the first that can be read is shown in help_window_. The
  // user gets a message only when all of that fails.
  const std::string help_file =
      FindHelpFile({environment_.folders.executable, environment_.folders.data}, language_file_);
  // Without a launcher to start, the pages below stand in.
  if (!help_file.empty() && environment_.open_url(FileUrl(help_file))) return;
  std::string reasons;
  for (const std::string& page : HelpPages(language_file_, environment_.folders.languages)) {
    const std::string reason = help_window_->ShowPage(page);
    if (reason.empty()) {
      help_window_->show();
      help_window_->raise();
      help_window_->activateWindow();
      return;
    }
    // Collects one reason per line: two failures "a" and "b" give "a\nb".
    reasons += (reasons.empty() ? "" : "\n") + reason;
  }
  ShowMessage(HelpNotShownText(reasons).toStdString(), QMessageBox::Warning);
}

// The entries to search, in panel order. With /data, an exclusion /data/old and the final entry
// for adding, the result is /data alone.
std::vector<std::string> MainWindow::Places() const {
  std::vector<std::string> places;
  for (int i = 0; i + 1 < places_panel_->Count(); ++i)
    if (!places_panel_->At(i)->excluded) places.push_back(places_panel_->At(i)->caption);
  return places;
}

void MainWindow::AddPlace() {
  const std::string chosen = environment_.browse_for_folder(this, Caption(), HomeFolder());
  if (chosen.empty()) return;
  // Inserted before the last entry, so the one that adds places stays at the end.
  places_panel_->Insert(places_panel_->Count() - 1, chosen, kPlaceColour);
  ShowExclusions();
}

void MainWindow::PlacePressed(Qt::MouseButtons buttons, const QPoint& point) {
  Place* hit = places_panel_->PlaceAt(point);
  if (!hit) return;
  // The last entry is no place: a press on it adds one, unless the right button is down, and
  // clicked_place_ keeps its former value.
  if (places_panel_->IndexOf(hit) == places_panel_->Count() - 1) {
    if (!(buttons & Qt::RightButton)) AddPlace();
    return;
  }
  // popup() returns at once, so the entry is remembered here for the menu's commands. The check
  // mark is set before the menu opens, because the one action serves every place.
  clicked_place_ = hit;
  protect_place_action_->setChecked(hit->is_protected);
  // The left button opens the menu; another button only makes the entry the clicked one. The point
  // is relative to the viewport, while popup() wants screen coordinates.
  if (buttons & Qt::LeftButton)
    (hit->excluded ? exclusion_menu_ : place_menu_)
        ->popup(places_panel_->viewport()->mapToGlobal(point));
}

QColor MainWindow::EntryColour(const Place* place, bool hovered) const {
  // Exclusions are sorted out first, then the last entry by its position; what remains is a place
  // to search.
  if (place->excluded) return hovered ? kExclusionHoverColour : kExclusionColour;
  if (places_panel_->IndexOf(place) == places_panel_->Count() - 1)
    return hovered ? kAddEntryHoverColour : kAddEntryColour;
  return hovered ? kPlaceHoverColour : kPlaceColour;
}

void MainWindow::PlaceHovered(const QPoint& point) {
  Place* hit = places_panel_->PlaceAt(point);
  // Mouse moves within one entry end here, so colours change only when the mouse crosses from one
  // entry to another or to empty space, where hit is null.
  if (hit == hovered_place_) return;
  if (hovered_place_) places_panel_->SetColor(hovered_place_, EntryColour(hovered_place_, false));
  if (hit) places_panel_->SetColor(hit, EntryColour(hit, true));
  hovered_place_ = hit;
}

void MainWindow::PlacesLeft() {
  if (!hovered_place_) return;
  places_panel_->SetColor(hovered_place_, EntryColour(hovered_place_, false));
  hovered_place_ = nullptr;
}

void MainWindow::RemoveClickedPlace() {
  if (!clicked_place_) return;
  // The entry is gone after Remove; a pointer left behind would be used by the next mouse move to
  // give it back its colour.
  if (hovered_place_ == clicked_place_) hovered_place_ = nullptr;
  places_panel_->Remove(clicked_place_);
  clicked_place_ = nullptr;
  // The removed place may have been a protected one, so the model gets the list again.
  ApplyProtectedPlaces();
  ShowExclusions();
}

void MainWindow::ChangeClickedPlace() {
  if (!clicked_place_) return;
  const std::string& caption = clicked_place_->caption;
  // Everything up to the last slash is where the picker starts: /data/music gives /data/, while
  // /data/music/ stays whole. A caption without a slash starts at the root.
  const std::size_t slash = caption.rfind('/');
  const std::string initial = slash == std::string::npos ? "/" : caption.substr(0, slash + 1);
  const std::string chosen = environment_.browse_for_folder(this, Caption(), initial);
  // The picker may run an event loop of its own, so the clicked entry is checked once more before
  // it is written to.
  if (chosen.empty() || !clicked_place_) return;
  places_panel_->SetCaption(clicked_place_, chosen);
  ApplyProtectedPlaces();
  ShowExclusions();
}

void MainWindow::ToggleClickedPlaceProtection() {
  if (!clicked_place_) return;
  // A checkable action has already flipped when it is triggered, so isChecked() is the new state,
  // not the old one.
  places_panel_->SetProtected(clicked_place_, protect_place_action_->isChecked());
  ApplyProtectedPlaces();
}

std::vector<std::string> MainWindow::ProtectedPlaces() const {
  std::vector<std::string> places;
  for (int i = 0; i + 1 < places_panel_->Count(); ++i)
    if (places_panel_->At(i)->is_protected && !places_panel_->At(i)->excluded)
      places.push_back(platform::WithSlash(places_panel_->At(i)->caption));
  return places;
}

void MainWindow::ApplyProtectedPlaces() {
  // Hands over the full list each time, so the model holds no place whose protection has ended.
  // Call it after any change to a place's caption or protection.
  results_view_->Model().SetProtectedPlaces(ProtectedPlaces());
}

void MainWindow::StartSearch() {
  // Drops the job of the former search together with its result. The action is disabled while a
  // search or deletion runs, so no running search is cut off by the command.
  search_job_.reset();
  // A count of 1 means that only the entry for adding is there, so there is nothing to search.
  if (places_panel_->Count() == 1) {
    ShowMessage(GetPhrase(phSpecifyPlaces), QMessageBox::Information);
    return;
  }
  search_job_ = std::make_unique<engine::SearchJob>(dispatcher_, SearchRequestNow());
  engine::SearchJob& search = *search_job_;
  // The callbacks and searching_ are set before Resume lets the job run, so no report finds its
  // handler missing and SearchFinished clears a flag that is already set.
  search.OnScanFolder = [this](const std::string& folder) { ShowScannedFolder(folder); };
  search.OnCompareFiles = [this](const std::string& path1, const std::string& path2) {
    ShowComparedFiles(path1, path2);
  };
  search.OnTerminate = [this] { SearchFinished(); };
  // Takes back the colour an aborted search may have left on the status line.
  SetStatusColour(WindowTextColour());
  searching_ = true;
  search.Resume();
  progress_timer_->start();
  UpdateActions();
}

void MainWindow::ShowScannedFolder(const std::string& folder) {
  SetStatus(QLatin1Char(' ') + FromBytes(folder));
}

void MainWindow::ShowComparedFiles(const std::string& path1, const std::string& path2) {
  SetStatus(QLatin1Char(' ') + FromBytes(path1) + PhraseText(phCompareWith) + FromBytes(path2));
}

void MainWindow::SearchFinished() {
  searching_ = false;
  progress_timer_->stop();
  HideProgress();
  UpdateActions();
  // A reference into search_job_, so the job must live until this method is done with the result.
  const engine::SearchResult& result = search_job_->Result();
  // Reads the flag and clears it in one step, so a Stop in this search is not taken for one in the
  // next.
  const bool by_stop = std::exchange(stop_asked_, false);
  // Stopped at the close question: the list stays as it was.
  if (result.stopped && !by_stop) {
    SetStatusColour(kAbortedColour);
    SetStatus(QLatin1Char(' ') + ShortPhraseText(phOperationAborted));
    return;
  }
  // After Stop, the groups of the runs that finished.
  results_view_->Model().SetRows(result);
  ShowResultStatus(result);
  // Row 0 exists only when groups were found; an empty list gets no selection.
  if (results_view_->Model().RowCount() > 0) results_view_->SelectRow(0);
}

QMessageBox::StandardButton MainWindow::ShowMessage(const std::string& text, QMessageBox::Icon icon,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton default_button,
                                                    const QString* title) {
  // All messages of the window pass through the environment's message_box, so a caller can answer
  // them without a real box. A null title means the window's caption.
  return environment_.message_box(
      this, {FromBytes(text), title ? *title : Caption(), icon, buttons, default_button});
}

void MainWindow::SetStatus(const QString& text) { status_line_->setText(text); }

void MainWindow::SetStatusColour(const QColor& colour) {
  // Starts from the label's own palette and changes one role, so its other colours stay as they
  // are.
  QPalette colours = status_line_->palette();
  colours.setColor(QPalette::WindowText, colour);
  status_line_->setPalette(colours);
}

QColor MainWindow::WindowTextColour() const { return palette().color(QPalette::WindowText); }

}  // namespace parvello::ui
