#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <limits>

#include "localisation/phrases.h"
#include "localisation/phrase_table.h"
#include "platform/version.h"
#include "settings/settings_file.h"
#include "ui/desktop_services.h"
#include "ui/accessibility.h"
#include "ui/phrase_text.h"

// Resources compiled into a static library must be registered by name.
static void InitParvelloResources() { Q_INIT_RESOURCE(parvello); }

namespace parvello::ui {
namespace {

using namespace localisation;

const QColor kPlaceColour(255, 255, 0);        // yellow
const QColor kAddEntryColour(255, 234, 255);   // 0xFFEAFF
const QColor kPlaceHoverColour(0, 255, 0);     // lime
const QColor kAddEntryHoverColour(255, 0, 0);  // red
const QColor kAbortedColour(255, 0, 0);

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

QString EscapeMnemonics(QString text) {
  return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

MainWindowEnvironment MainWindowEnvironment::Default() {
  MainWindowEnvironment environment;
  environment.folders = platform::ProgramFolder();
  environment.browse_for_folder = shell::BrowseForFolder;
  environment.open_url = shell::OpenWithDesktop;
  return environment;
}

const QString& MainWindow::Caption() {
  static const QString caption =
      QStringLiteral("Parvello V") + QString::fromLatin1(platform::kShortVersion);
  return caption;
}

MainWindow::MainWindow(MainWindowEnvironment environment) : environment_(std::move(environment)) {
  InitParvelloResources();
  setWindowTitle(Caption());
  setWindowIcon(QIcon(QStringLiteral(":/icons/parvello.svg")));
  BuildMenus();
  BuildLayout();

  LoadSettings();
  LoadStartupLanguage();
  BuildLanguageMenu();

  connect(lvFiles, &ResultsView::DoubleClicked, mnuLaunch, &QAction::trigger);
  connect(lvFiles, &ResultsView::ContextMenuRequested, this,
          [this](const std::string& folder, const std::string& file_name, const QPoint& at) {
            shell::ShowShellContextMenu(lvFiles, folder, file_name, at, environment_.open_url);
          });
  ConnectCommands();
  SetUpAccessibility(*this);

  // A client area of 640 x 652 at 96 dpi, centred on the desktop.
  resize(640, 652 + menuBar()->sizeHint().height());
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow() {
  // The threads' events point at this window; end the threads while it is whole.
  for (platform::WorkerThread* thread :
       {static_cast<platform::WorkerThread*>(SearchThread.get()),
        static_cast<platform::WorkerThread*>(DeletionThread.get())})
    if (thread) thread->OnTerminate = nullptr;
  if (SearchThread) {
    SearchThread->OnScanFolder = nullptr;
    SearchThread->OnCompareFiles = nullptr;
  }
  if (DeletionThread) DeletionThread->OnFileProcessed = nullptr;
  SearchThread.reset();
  DeletionThread.reset();
}

void MainWindow::BuildMenus() {
  const QIcon start_icon(QStringLiteral(":/icons/start.svg"));
  const QIcon delete_icon(QStringLiteral(":/icons/delete.svg"));
  const QIcon save_icon(QStringLiteral(":/icons/save.svg"));

  mnuFile = menuBar()->addMenu(QString());
  mnuProperties = mnuFile->addAction(QString());
  mnuView = mnuFile->addAction(QString());
  mnuView->setVisible(false);
  mnuLaunch = mnuFile->addAction(QString());
  N3 = mnuFile->addSeparator();
  mnuExit = mnuFile->addAction(QString());
  connect(mnuExit, &QAction::triggered, this, &QWidget::close);

  mnuParameters = menuBar()->addMenu(QString());
  mnuFileMask = mnuParameters->addMenu(QString());
  QAction** presets[] = {&mnuImageFiles, &mnuVideoFiles,      &mnuMusicalFiles,
                         &mnuDocuments,  &mnuCompressedFiles, &mnuAnyFiles};
  for (int tag = 0; tag < 6; ++tag) {
    *presets[tag] = mnuFileMask->addAction(QString());
    (*presets[tag])->setData(tag);
  }
  mnuSpecifyFolder = mnuParameters->addAction(QString());
  connect(mnuSpecifyFolder, &QAction::triggered, this, &MainWindow::AddPlace);
  mnuLanguages = mnuParameters->addMenu(QString());
  English1 = mnuLanguages->addAction(QStringLiteral("English"));
  English1->setData(0);
  connect(English1, &QAction::triggered, this, [this] { SwitchLanguage(English1); });

  mnuOperations = menuBar()->addMenu(QString());
  mnuStartSearch = mnuOperations->addAction(start_icon, QString());
  connect(mnuStartSearch, &QAction::triggered, this, &MainWindow::StartSearch);
  mnuDeleteFiles = mnuOperations->addAction(delete_icon, QString());
  mnuSaveToList = mnuOperations->addAction(save_icon, QString());

  mnuMark = menuBar()->addMenu(QString());
  mnuSelectAll = mnuMark->addAction(QString());
  mnuSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  mnuUnselectAll = mnuMark->addAction(QString());
  mnuUnselectAll->setShortcut(
      QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)));
  mnuInvertSelection = mnuMark->addAction(QString());
  mnuInvertSelection->setShortcut(
      QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Asterisk)));
  mnuSelectDuplicates1 = mnuMark->addAction(QString());
  mnuSelectDuplicates2 = mnuMark->addAction(QString());

  mnuHelp = menuBar()->addMenu(QString());
  mnuContents = mnuHelp->addAction(QStringLiteral("Contents"));
  mnuContents->setShortcut(QKeySequence(Qt::Key_F1));
  connect(mnuContents, &QAction::triggered, this, &MainWindow::ShowHelp);
  N1 = mnuHelp->addSeparator();
  N1->setVisible(false);
  mnuHomePage = mnuHelp->addAction(QString());
  mnuFeedback = mnuHelp->addAction(QString());
  N2 = mnuHelp->addSeparator();
  mnuAbout = mnuHelp->addAction(QString());

  pmCategories = new QMenu(this);
  mnuRemoveDir = pmCategories->addAction(QString());
  mnuChangeDir = pmCategories->addAction(QString());
  connect(mnuRemoveDir, &QAction::triggered, this, &MainWindow::RemoveClickedPlace);
  connect(mnuChangeDir, &QAction::triggered, this, &MainWindow::ChangeClickedPlace);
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

  gbFiles = new QGroupBox(central);
  auto* files = new QVBoxLayout(gbFiles);
  files->setContentsMargins(4, 4, 4, 0);
  files->setSpacing(0);
  lvFiles = new ResultsView(gbFiles);
  lvFiles->installEventFilter(this);
  files->addWidget(lvFiles, 1);
  pnlMoving = new QWidget(gbFiles);
  pnlMoving->setFixedHeight(37);
  auto* moving = new QHBoxLayout(pnlMoving);
  moving->setContentsMargins(2, 6, 2, 6);
  moving->setSpacing(6);
  btnDeleteFiles =
      new QPushButton(QIcon(QStringLiteral(":/icons/delete.svg")), QString(), pnlMoving);
  btnSaveToList = new QPushButton(QIcon(QStringLiteral(":/icons/save.svg")), QString(), pnlMoving);
  btnMoveFiles = new QPushButton(QStringLiteral("Move files"), pnlMoving);
  btnMoveFiles->setVisible(false);
  for (QPushButton* button : {btnDeleteFiles, btnSaveToList, btnMoveFiles}) {
    button->setMinimumSize(163, 25);
    moving->addWidget(button);
  }
  moving->addStretch(1);
  files->addWidget(pnlMoving);
  column->addWidget(gbFiles, 1);

  cbFolders = new PlacesPanel(central);
  cbFolders->setFixedHeight(119);
  cbFolders->Insert(0, std::string(), kAddEntryColour);
  connect(cbFolders, &PlacesPanel::Pressed, this, &MainWindow::PlacePressed);
  connect(cbFolders, &PlacesPanel::Hovered, this, &MainWindow::PlaceHovered);
  connect(cbFolders, &PlacesPanel::Left, this, &MainWindow::PlacesLeft);
  column->addWidget(cbFolders);

  pnlBottom = new QWidget(central);
  pnlBottom->setFixedHeight(41);
  auto* bottom = new QHBoxLayout(pnlBottom);
  bottom->setContentsMargins(8, 6, 7, 6);
  bottom->setSpacing(6);
  lblFileMask = new QLabel(pnlBottom);
  edFileMask = new QLineEdit(QStringLiteral("*.txt"), pnlBottom);
  edFileMask->setFixedWidth(188);
  // A stored mask of any length shows whole (the default cuts at 32,767).
  edFileMask->setMaxLength(std::numeric_limits<int>::max());
  edFileMask->installEventFilter(this);
  lblFileMask->setBuddy(edFileMask);
  btnStartSearch = new QPushButton(pnlBottom);
  btnStartSearch->setMinimumSize(161, 25);
  QIcon glyph;
  glyph.addFile(QStringLiteral(":/icons/start.svg"), QSize(16, 16), QIcon::Normal);
  glyph.addFile(QStringLiteral(":/icons/start_disabled.svg"), QSize(16, 16), QIcon::Disabled);
  btnStartSearch->setIcon(glyph);
  const QIcon pressed(QStringLiteral(":/icons/start_pressed.svg"));
  connect(btnStartSearch, &QPushButton::pressed, this,
          [this, pressed] { btnStartSearch->setIcon(pressed); });
  connect(btnStartSearch, &QPushButton::released, this,
          [this, glyph] { btnStartSearch->setIcon(glyph); });
  connect(btnStartSearch, &QPushButton::clicked, this, &MainWindow::StartSearch);
  bottom->addWidget(lblFileMask);
  bottom->addWidget(edFileMask);
  bottom->addStretch(1);
  bottom->addWidget(btnStartSearch);
  column->addWidget(pnlBottom);

  sbStatus = new QLabel(central);
  sbStatus->setTextFormat(Qt::PlainText);
  sbStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  sbStatus->setIndent(2);
  QFont bold = sbStatus->font();
  bold.setBold(true);
  sbStatus->setFont(bold);
  sbStatus->setFixedHeight(std::max(19, sbStatus->fontMetrics().height() + 4));
  // Long paths must not widen the window.
  sbStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  outer->addWidget(sbStatus);

  setCentralWidget(central);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvFiles && event->type() == QEvent::KeyPress)
    ResultsKeyPressed(static_cast<QKeyEvent*>(event));
  // Keypad '*' is the short-cut of Invert selection; in the mask field it
  // types the '*' of a mask instead.
  if (watched == edFileMask && event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Asterisk && key->modifiers() == Qt::KeypadModifier) event->accept();
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::ResultsKeyPressed(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return;
  if (event->modifiers() & Qt::AltModifier)
    mnuProperties->trigger();
  else
    mnuLaunch->trigger();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!MayClose()) {
    event->ignore();
    return;
  }
  SaveOnClose();
  event->accept();
}

bool MainWindow::MayClose() {
  if (asking_to_close_) return false;  // a close request while the question is on screen
  bool can_close = true;
  if (SearchThread) {
    if (!SearchThread->Finished()) {
      can_close = false;
      if (!StopForClose(*SearchThread, phConfirmStopSearch)) return false;
    }
    SearchThread.reset();
  }
  if (DeletionThread) {
    if (!DeletionThread->Finished()) {
      can_close = false;
      if (!StopForClose(*DeletionThread, phConfirmStopDeletion)) return false;
    }
    DeletionThread.reset();
  }
  return can_close;
}

bool MainWindow::StopForClose(platform::WorkerThread& thread, int32_t question) {
  // Held at its next check point, the worker makes no progress while the
  // user reads the question; the event loop of the box still serves it.
  thread.Hold();
  asking_to_close_ = true;
  const auto answer = ShowMessage(GetPhrase(question), QMessageBox::Question,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  asking_to_close_ = false;
  if (answer != QMessageBox::Yes) {
    thread.Resume();
    return false;
  }
  thread.Terminate();
  thread.Resume();
  thread.WaitFor();  // serves the hand-overs, the termination event included
  return true;
}

void MainWindow::SaveOnClose() {
  SaveSettings();
  LanguageFiles.clear();
}

void MainWindow::LoadSettings() {
  std::string unreadable;
  const settings::Settings stored =
      settings::LoadSettings(environment_.folders.data + settings::kSettingsFileName, &unreadable);
  for (const std::string& place : stored.places)
    if (!place.empty()) cbFolders->Insert(cbFolders->Count() - 1, place, kPlaceColour);
  stored_mask_ = stored.file_mask;
  shown_mask_ = FromBytes(stored_mask_);
  edFileMask->setText(shown_mask_);
  DefaultLanguage = stored.default_language;
  keep_settings_file_ = !unreadable.empty();
  // Told once, over the window as it appears, in the language then in use.
  if (keep_settings_file_)
    QTimer::singleShot(0, this, [this, unreadable] {
      ShowMessage(GetPhrase(phSettingsUnreadable) + "\n" + unreadable, QMessageBox::Warning);
    });
}

void MainWindow::SaveSettings() {
  // The user was told at start-up that this file is left as it is.
  if (keep_settings_file_) return;
  const settings::Settings current{Places(), FileMask(), DefaultLanguage};
  const settings::SaveResult result =
      settings::SaveSettings(environment_.folders.data + settings::kSettingsFileName, current);
  // A file that cannot be written is given up without a word; one left alone
  // on purpose is explained.
  if (!result.refusal.empty())
    ShowMessage(GetPhrase(phSettingsNotSaved) + "\n" + result.refusal, QMessageBox::Warning);
}

std::string MainWindow::FileMask() const {
  const QString text = edFileMask->text();
  return text == shown_mask_ ? stored_mask_ : text.toStdString();
}

void MainWindow::LoadStartupLanguage() {
  LoadDefaultPhrases();
  if (IsRegularFile(DefaultLanguage)) Translator().LoadLanguageFile(DefaultLanguage);
  ApplyPhrases();
}

void MainWindow::BuildLanguageMenu() {
  for (const std::string& folder : environment_.folders.languages) {
    const QDir dir(FromBytes(folder));
    // Every kind of entry counts, folders and hidden files included, in the
    // order the system lists them.
    const QStringList names = dir.entryList(
        {QStringLiteral("*.lng")},
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
      const std::string bytes = QFile::encodeName(name).toStdString();
      AddLanguageItem(folder + bytes, bytes);
    }
  }
}

void MainWindow::AddLanguageItem(const std::string& path, const std::string& name) {
  LanguageFiles.push_back(path);
  QAction* item = mnuLanguages->addAction(EscapeMnemonics(FromBytes(name)));
  item->setData(static_cast<int>(LanguageFiles.size()));
  connect(item, &QAction::triggered, this, [this, item] { SwitchLanguage(item); });
}

void MainWindow::SwitchLanguage(QAction* sender) {
  const int tag = sender->data().toInt();
  if (tag == 0) {
    Translator().RestoreDefaultPhrases();
    ApplyPhrases();
    DefaultLanguage.clear();
    return;
  }
  if (tag < 1 || static_cast<std::size_t>(tag) > LanguageFiles.size()) return;
  DefaultLanguage = LanguageFiles[static_cast<std::size_t>(tag) - 1];
  if (!IsRegularFile(DefaultLanguage)) return;
  Translator().LoadLanguageFile(DefaultLanguage);
  ApplyPhrases();
}

void MainWindow::ApplyPhrases() {
  lblFileMask->setText(PhraseText(phFileMaskLabel));
  btnStartSearch->setText(PhraseText(phStartSearchButton));
  mnuSpecifyFolder->setText(PhraseText(phAddPlace));
  cbFolders->SetCaption(cbFolders->At(cbFolders->Count() - 1), GetPhrase(phAddPlace));
  gbFiles->setTitle(PhraseText(phFilesGroup));
  btnSaveToList->setText(PhraseText(phSaveToListButton));
  btnDeleteFiles->setText(PhraseText(phDeleteFilesButton));
  mnuRemoveDir->setText(PhraseText(phRemovePlace));
  mnuChangeDir->setText(PhraseText(phChangePlace));
  mnuFile->setTitle(PhraseText(phMenuFile));
  mnuProperties->setText(PhraseText(phMenuProperties));
  mnuView->setText(PhraseText(phMenuView));
  mnuLaunch->setText(PhraseText(phMenuLaunch));
  mnuExit->setText(PhraseText(phMenuExit));
  mnuParameters->setTitle(PhraseText(phMenuParameters));
  mnuFileMask->setTitle(PhraseText(phMenuFileMask));
  mnuImageFiles->setText(PhraseText(phMenuImageFiles));
  mnuVideoFiles->setText(PhraseText(phMenuVideoFiles));
  mnuMusicalFiles->setText(PhraseText(phMenuMusicalFiles));
  mnuDocuments->setText(PhraseText(phMenuDocuments));
  mnuCompressedFiles->setText(PhraseText(phMenuCompressedFiles));
  mnuAnyFiles->setText(PhraseText(phMenuAnyFiles));
  mnuLanguages->setTitle(PhraseText(phMenuLanguages));
  mnuOperations->setTitle(PhraseText(phMenuOperations));
  mnuStartSearch->setText(PhraseText(phMenuStartSearch));
  mnuDeleteFiles->setText(PhraseText(phMenuDeleteFiles));
  mnuSaveToList->setText(PhraseText(phMenuSaveToList));
  mnuMark->setTitle(PhraseText(phMenuMark));
  mnuSelectAll->setText(PhraseText(phMenuSelectAll));
  mnuUnselectAll->setText(PhraseText(phMenuUnselectAll));
  mnuInvertSelection->setText(PhraseText(phMenuInvertSelection));
  mnuSelectDuplicates1->setText(PhraseText(phMenuSelectDuplicates));
  mnuSelectDuplicates2->setText(PhraseText(phMenuSelectSameName));
  mnuHelp->setTitle(PhraseText(phMenuHelp));
  mnuHomePage->setText(PhraseText(phMenuHomePage));
  mnuFeedback->setText(PhraseText(phMenuFeedback));
  mnuAbout->setText(PhraseText(phMenuAbout));
  static constexpr Phrase kColumns[ResultsModel::ColumnCount] = {
      phColumnName, phColumnDate, phColumnSize, phColumnCrc, phColumnLocation};
  for (int column = 0; column < ResultsModel::ColumnCount; ++column)
    lvFiles->Model().SetColumnCaption(column, PhraseText(kColumns[column]));
}

void MainWindow::ShowHelp() {
  const std::string name = DefaultLanguage.empty() ? "Parvello.chm" : "Parvello.Italian.chm";
  for (const std::string& folder : {environment_.folders.executable, environment_.folders.data})
    if (IsRegularFile(folder + name)) {
      environment_.open_url(shell::FileUrl(folder + name));
      return;
    }
  // No help file next to the program: the page that comes with it.
  QString folder = FromBytes(environment_.help_folder);
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  QDir().mkpath(folder);
  const QString page = folder + QStringLiteral("/Parvello.html");
  QFile bundled(QStringLiteral(":/help/Parvello.html"));
  QFile written(page);
  if (!bundled.open(QIODevice::ReadOnly) ||
      !written.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return;
  const bool complete = written.write(bundled.readAll()) == bundled.size();
  written.close();
  if (complete) environment_.open_url(QUrl::fromLocalFile(page));
}

std::vector<std::string> MainWindow::Places() const {
  std::vector<std::string> places;
  for (int i = 0; i + 1 < cbFolders->Count(); ++i)
    places.push_back(cbFolders->At(i)->caption);
  return places;
}

void MainWindow::AddPlace() {
  const std::string chosen =
      environment_.browse_for_folder(this, Caption(), shell::HomeFolder());
  if (chosen.empty()) return;
  cbFolders->Insert(cbFolders->Count() - 1, chosen, kPlaceColour);
}

void MainWindow::PlacePressed(Qt::MouseButtons buttons, const QPoint& point) {
  Place* hit = cbFolders->PlaceAt(point);
  if (!hit) return;
  if (cbFolders->IndexOf(hit) == cbFolders->Count() - 1) {
    if (!(buttons & Qt::RightButton)) AddPlace();
    return;
  }
  ClickedPlace = hit;
  if (buttons & Qt::LeftButton) pmCategories->popup(cbFolders->viewport()->mapToGlobal(point));
}

void MainWindow::PlaceHovered(const QPoint& point) {
  Place* hit = cbFolders->PlaceAt(point);
  if (hit == HoveredPlace) return;
  const auto is_add_entry = [this](const Place* category) {
    return cbFolders->IndexOf(category) == cbFolders->Count() - 1;
  };
  if (HoveredPlace)
    cbFolders->SetColor(HoveredPlace, is_add_entry(HoveredPlace) ? kAddEntryColour : kPlaceColour);
  if (hit) cbFolders->SetColor(hit, is_add_entry(hit) ? kAddEntryHoverColour : kPlaceHoverColour);
  HoveredPlace = hit;
}

void MainWindow::PlacesLeft() {
  if (!HoveredPlace) return;
  const bool add_entry = cbFolders->IndexOf(HoveredPlace) == cbFolders->Count() - 1;
  cbFolders->SetColor(HoveredPlace, add_entry ? kAddEntryColour : kPlaceColour);
  HoveredPlace = nullptr;
}

void MainWindow::RemoveClickedPlace() {
  if (!ClickedPlace) return;
  if (HoveredPlace == ClickedPlace) HoveredPlace = nullptr;
  cbFolders->Remove(ClickedPlace);
  ClickedPlace = nullptr;
}

void MainWindow::ChangeClickedPlace() {
  if (!ClickedPlace) return;
  const std::string& caption = ClickedPlace->caption;
  const std::size_t slash = caption.rfind('/');
  const std::string initial = slash == std::string::npos ? "/" : caption.substr(0, slash + 1);
  const std::string chosen = environment_.browse_for_folder(this, Caption(), initial);
  if (!chosen.empty() && ClickedPlace) cbFolders->SetCaption(ClickedPlace, chosen);
}

void MainWindow::StartSearch() {
  if (DeletionThread && !DeletionThread->Finished()) return;
  if (SearchThread) {
    if (!SearchThread->Finished()) return;
    SearchThread.reset();
  }
  if (cbFolders->Count() == 1) {
    ShowMessage(GetPhrase(phSpecifyPlaces), QMessageBox::Information);
    return;
  }
  SearchThread = std::make_unique<engine::SearchJob>(
      dispatcher_, engine::MakeSearchRequest(Places(), FileMask()));
  engine::SearchJob& search = *SearchThread;
  search.OnScanFolder = [this](const std::string& folder) { ShowScannedFolder(folder); };
  search.OnCompareFiles = [this](const std::string& path1, const std::string& path2) {
    ShowComparedFiles(path1, path2);
  };
  search.OnTerminate = [this] { SearchFinished(); };
  SetStatusColour(WindowTextColour());
  search.Resume();
}

void MainWindow::ShowScannedFolder(const std::string& folder) {
  SetStatus(QLatin1Char(' ') + FromBytes(folder));
}

void MainWindow::ShowComparedFiles(const std::string& path1, const std::string& path2) {
  SetStatus(QLatin1Char(' ') + FromBytes(path1) + PhraseText(phCompareWith) + FromBytes(path2));
}

void MainWindow::SearchFinished() {
  const engine::SearchResult& result = SearchThread->Result();
  if (result.stopped) {
    SetStatusColour(kAbortedColour);
    SetStatus(QLatin1Char(' ') + ShortPhraseText(phOperationAborted));
    return;
  }
  lvFiles->Model().SetRows(result);
  const int count = lvFiles->Model().RowCount();
  SetStatus(QLatin1Char(' ') + ShortPhraseText(phOperationCompleted) + QString::number(count) +
            PhraseText(phFilesWereFound));
  if (count > 0) lvFiles->SelectRow(0);
}

QMessageBox::StandardButton MainWindow::ShowMessage(const std::string& text, QMessageBox::Icon icon,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton default_button,
                                                   const QString* title) {
  return environment_.message_box(
      this, {FromBytes(text), title ? *title : Caption(), icon, buttons, default_button});
}

void MainWindow::SetStatus(const QString& text) { sbStatus->setText(text); }

void MainWindow::SetStatusColour(const QColor& colour) {
  QPalette colours = sbStatus->palette();
  colours.setColor(QPalette::WindowText, colour);
  sbStatus->setPalette(colours);
}

QColor MainWindow::WindowTextColour() const { return palette().color(QPalette::WindowText); }

}  // namespace parvello::ui
