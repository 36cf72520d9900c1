/*
 * Connects the window to the desktop: it opens links and files, shows folder and save dialogs, and
 * offers a file's context menu and properties. Requests to the file manager go out over D-Bus
 * without waiting; if they fail, a fallback opens the folder or shows the properties dialog built
 * here. Paths are byte strings, and a folder is expected to end in '/', because folder and file
 * name are simply joined. Opening goes through the UrlOpener passed in, so a caller can replace
 * it.
 */
#include "ui/desktop_services.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "localisation/phrases.h"
#include "platform/error_text.h"
#include "platform/file_delete.h"
#include "ui/phrase_text.h"

namespace parvello::ui {
namespace {

// Calls a FileManager1 method with the file's URL; `fallback` runs on the
// main thread when there is no bus, no file manager or no answer in time.
void CallFileManager(const char* method, const std::string& path, int timeout_ms,
                     std::function<void()> fallback) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    // Without a bus the fallback runs at once, before this function returns; otherwise it runs
    // later from the event loop, and only on an error.
    fallback();
    return;
  }
  // A plain message, not a QDBusInterface: the interface would introspect the
  // service synchronously and block the window on a hung file manager.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QString::fromLatin1(method));
  // The method takes a list of URLs and a startup id; the id is left empty but must be sent, or
  // the signature would not match.
  call << QStringList{FileUrl(path).toString(QUrl::FullyEncoded)} << QString();
  // The application owns the watcher, so the answer is still handled if the window that asked has
  // been closed. A timeout arrives as an error reply.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeout_ms), qApp);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [fallback = std::move(fallback)](QDBusPendingCallWatcher* finished) {
                     if (finished->isError()) fallback();
                     // The watcher is still emitting its signal here, so it is deleted later, from
                     // the event loop.
                     finished->deleteLater();
                   });
}

QString PermissionText(uint32_t mode) {
  static constexpr struct {
    uint32_t bit;
    char letter;
  } kBits[] = {{S_IRUSR, 'r'}, {S_IWUSR, 'w'}, {S_IXUSR, 'x'}, {S_IRGRP, 'r'}, {S_IWGRP, 'w'},
               {S_IXGRP, 'x'}, {S_IROTH, 'r'}, {S_IWOTH, 'w'}, {S_IXOTH, 'x'}};
  // Mode 0100644 becomes "-rw-r--r-- (0644)". The letters cover the nine basic bits only; set-id
  // and sticky bits show in the digits, so 0104755 gives "-rwxr-xr-x (4755)".
  QString text = S_ISDIR(mode)   ? QStringLiteral("d")
                 : S_ISLNK(mode) ? QStringLiteral("l")
                                 : QStringLiteral("-");
  for (const auto& b : kBits) text += (mode & b.bit) ? QLatin1Char(b.letter) : QLatin1Char('-');
  return text + QStringLiteral(" (%1)").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

QString OwnerText(uint32_t uid, uint32_t gid) {
  std::vector<char> buffer(16384);
  // The number stands in when the id has no name or the lookup fails, so the text is never left
  // blank.
  QString user_name = QString::number(uid);
  struct passwd pw {};
  struct passwd* pw_found = nullptr;
  if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &pw_found) == 0 && pw_found)
    user_name = QString::fromUtf8(pw_found->pw_name);
  QString group_name = QString::number(gid);
  struct group gr {};
  struct group* gr_found = nullptr;
  // The buffer is used again here, which is possible because the user name has already been copied
  // into a QString. A group entry too large for it makes the call fail, and the number is shown.
  if (getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &gr_found) == 0 && gr_found)
    group_name = QString::fromUtf8(gr_found->gr_name);
  return user_name + QLatin1Char(':') + group_name;
}

}  // namespace

bool OpenWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

QString WebPageAddress(int page) {
  const QString site = QString::fromLatin1(kSiteAddress);
  switch (page) {
    case 20:
      return site + QStringLiteral("/tsupport.html");
    case 21:
      return site;
    case 22:
      return site + QStringLiteral("/plugins.html");
    case 24:
      return site + QStringLiteral("/contact.html");
    case 25:
      return site + QStringLiteral("/tutorials/index.html");
    default:
      // An unknown page number gives an empty address, which OpenWebPage() takes as a reason to do
      // nothing.
      return {};
  }
}

void OpenWebPage(int page, const UrlOpener& open) {
  const QString address = WebPageAddress(page);
  if (!address.isEmpty()) open(QUrl(address));
}

std::string BrowseForFolder(QWidget* owner, const QString& title,
                            const std::string& initial_folder) {
  const std::string start = initial_folder.empty() ? HomeFolder() : initial_folder;
  const QString chosen =
      QFileDialog::getExistingDirectory(owner, title, FromBytes(start), QFileDialog::ShowDirsOnly);
  std::string result = QFile::encodeName(chosen).toStdString();
  // A cancelled dialog leaves the result empty, and it must stay so: adding a slash would turn a
  // cancel into the root folder. "/data/music" becomes "/data/music/", while "/" is kept.
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string HomeFolder() {
  std::string home = QFile::encodeName(QDir::homePath()).toStdString();
  // The result is never empty and always ends in a slash, so a file name can be appended directly.
  if (home.empty() || home.back() != '/') home += '/';
  return home;
}

std::string ChooseListFile(QWidget* owner) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("Text files (*.txt)"));
  // A name typed without an extension gets one: "list" becomes "list.txt".
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // The window asks its own question before replacing a file, in the
  // language of its phrases.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

QUrl FileUrl(const std::string& path) {
  // The raw bytes are encoded without passing through QString, so a name that is not valid UTF-8
  // survives: byte 0xE9 becomes %E9, and '#' becomes %23 instead of starting a fragment. The path
  // must be absolute, or its first part would be read as a host.
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"),
                           QUrl::StrictMode);
}

bool LaunchFile(const std::string& folder, const std::string& file_name, const UrlOpener& open) {
  return open(FileUrl(folder + file_name));
}

void ShowFileProperties(QWidget* owner, const std::string& folder, const std::string& file_name,
                        int timeout_ms) {
  if (folder.empty() || file_name.empty()) return;
  // The fallback may run after the owner has been destroyed; the guarded pointer is then null and
  // the dialog opens without a parent.
  QPointer<QWidget> parent(owner);
  CallFileManager("ShowItemProperties", folder + file_name, timeout_ms,
                  [parent, folder, file_name] { ShowPropertiesDialog(parent, folder, file_name); });
}

QWidget* ShowPropertiesDialog(QWidget* owner, const std::string& folder,
                              const std::string& file_name) {
  auto* dialog = new QDialog(owner);
  dialog->setObjectName(QStringLiteral("properties_dialog"));
  // The dialog is shown without blocking and deletes itself when closed, so the returned pointer
  // is good only until then.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(FromBytes(file_name) + PhraseText(localisation::phPropertiesTitle));
  auto* form = new QFormLayout;
  auto add_row = [&](const QString& caption, const QString& value, const char* name) {
    auto* label = new QLabel(value);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, label);
  };
  add_row(PhraseText(localisation::phPropertiesName), FromBytes(file_name), "name_value");
  add_row(PhraseText(localisation::phPropertiesFolder), FromBytes(folder), "folder_value");
  platform::FileStatus status;
  const int error = platform::StatNoFollow(folder + file_name, status);
  // On failure one error row replaces size, time, permissions and owner; the name and folder rows
  // above remain.
  if (error != 0) {
    add_row(PhraseText(localisation::phPropertiesError), FromBytes(platform::ErrorText(error)),
            "error_value");
  } else {
    add_row(PhraseText(localisation::phPropertiesSize),
            QLocale().toString(qlonglong{status.identity.size}) +
                PhraseText(localisation::phPropertiesBytes),
            "size_value");
    // Seconds and nanoseconds are joined into milliseconds: 12 s and 345678901 ns give 12345.
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(
        status.identity.modified.seconds * 1000 + status.identity.modified.nanoseconds / 1000000);
    add_row(PhraseText(localisation::phPropertiesModified),
            QLocale().toString(modified, QLocale::LongFormat), "modified_value");
    add_row(PhraseText(localisation::phPropertiesPermissions), PermissionText(status.mode),
            "permissions_value");
    add_row(PhraseText(localisation::phPropertiesOwner), OwnerText(status.owner, status.group),
            "owner_value");
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  // The Close button has the reject role, hence this signal; close() then triggers the deletion
  // set above.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(form);
  layout->addWidget(buttons);
  dialog->show();
  return dialog;
}

void ShowContainingFolder(const std::string& folder, const std::string& file_name,
                          const UrlOpener& open, int timeout_ms) {
  // The fallback only opens the folder, without selecting the file. It holds copies of folder and
  // opener, as it may run after this call has returned.
  CallFileManager("ShowItems", folder + file_name, timeout_ms,
                  [folder, open] { open(FileUrl(folder)); });
}

std::unique_ptr<QMenu> MakeShellContextMenu(QWidget* owner, const std::string& folder,
                                            const std::string& file_name, const UrlOpener& open) {
  platform::FileStatus status;
  // Null means that the file could not be examined, for example because it has been removed;
  // ShowShellContextMenu() then shows nothing.
  if (platform::StatNoFollow(folder + file_name, status) != 0) return nullptr;
  // The menu gets no parent, so the returned pointer is its sole owner. Its actions hold copies of
  // the paths and opener and do not depend on the caller's variables.
  auto menu = std::make_unique<QMenu>();
  menu->setObjectName(QStringLiteral("file_context_menu"));
  QPointer<QWidget> parent(owner);
  menu->addAction(PhraseText(localisation::phContextOpen),
                  [folder, file_name, open] { LaunchFile(folder, file_name, open); });
  menu->addAction(PhraseText(localisation::phContextOpenFolder),
                  [folder, file_name, open] { ShowContainingFolder(folder, file_name, open); });
  menu->addAction(PhraseText(localisation::phContextCopyPath), [folder, file_name] {
    QGuiApplication::clipboard()->setText(FromBytes(folder + file_name));
  });
  menu->addSeparator();
  menu->addAction(PhraseText(localisation::phContextProperties),
                  [parent, folder, file_name] { ShowFileProperties(parent, folder, file_name); });
  return menu;
}

void ShowShellContextMenu(QWidget* owner, const std::string& folder, const std::string& file_name,
                          QPoint global_position, const UrlOpener& open) {
  // exec() blocks until the menu is closed, which keeps the menu alive for as long as it is shown.
  if (auto menu = MakeShellContextMenu(owner, folder, file_name, open)) menu->exec(global_position);
}

}  // namespace parvello::ui
