// The desktop's side of the shell helpers: the folder picker, a file's
// Properties, the context menu of a file, opening files and the maker's web
// pages. Qt; the core never includes this header.
//
// Threading: main thread only. Nothing here blocks the window: the file
// manager is called over D-Bus without waiting for its answer, and the
// desktop's launcher is started, not waited for. Failures are not reported
// (the user sees that nothing opened); where the file manager does not
// answer, our own small dialog stands in.
#pragma once

#include <QPoint>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

class QMenu;
class QWidget;

namespace parvello::ui {

// The maker's web site: scheme and host, no trailing slash. Every page the
// program opens lies below it.
inline constexpr char kSiteAddress[] = "https://parvello.org";

// Hands a URL to the desktop (a browser, the file's program); whether the
// launcher could be started. Tests and the window may put their own in.
using UrlOpener = std::function<bool(const QUrl& url)>;
// QDesktopServices::openUrl: starts the launcher, never waits for it.
bool OpenWithDesktop(const QUrl& url);

// The address of a web page by its number: 20 technical support, 21 the home
// page, 22 plug-ins, 24 contact, 25 tutorials; empty for any other number.
QString WebPageAddress(int page);
// Opens WebPageAddress(page) in the default browser; an unknown number does nothing.
void OpenWebPage(int page, const UrlOpener& open = OpenWithDesktop);

// The folder picker, opened at `initial_folder` (the home folder when empty).
// The chosen folder with a trailing '/', or empty when cancelled.
std::string BrowseForFolder(QWidget* owner, const QString& title,
                            const std::string& initial_folder);
// Where the picker for a new place starts: the user's home folder, with '/'.
std::string HomeFolder();
// The save dialog of a list of files (*.txt): the file chosen, or empty when
// cancelled. It does not ask before replacing a file; the caller does.
std::string ChooseListFile(QWidget* owner);

// A file: URL of `path` that keeps every byte of it, also bytes that are not
// UTF-8 (they stay percent-encoded), so the launcher reaches the same file.
QUrl FileUrl(const std::string& path);
// Opens the file with the program the desktop associates with its type (or
// runs it). Whether the launcher could be started.
bool LaunchFile(const std::string& folder, const std::string& file_name,
                const UrlOpener& open = OpenWithDesktop);

// How long the file manager may take to answer before our own dialog or
// action stands in.
inline constexpr int kFileManagerTimeoutMs = 3000;

// The Properties of `folder` + `file_name` (folder ending with '/'): the
// file manager's sheet (org.freedesktop.FileManager1.ShowItemProperties);
// when there is no session bus, no file manager or no answer in time,
// PropertiesDialog instead. Empty folder or name: nothing.
void ShowFileProperties(QWidget* owner, const std::string& folder, const std::string& file_name,
                        int timeout_ms = kFileManagerTimeoutMs);
// Our own Properties dialog: name, folder, size in bytes, modified,
// permissions, owner. Shown without blocking; deletes itself when closed.
QWidget* ShowPropertiesDialog(QWidget* owner, const std::string& folder,
                              const std::string& file_name);

// Shows the folder of a file with the file selected (FileManager1.ShowItems),
// or, where no file manager answers, opens the folder.
void ShowContainingFolder(const std::string& folder, const std::string& file_name,
                          const UrlOpener& open = OpenWithDesktop,
                          int timeout_ms = kFileManagerTimeoutMs);

// The context menu of a file: Open, Open containing folder, Copy path,
// Properties. None when the file no longer exists (no menu is shown for a
// file deleted or moved since the search).
// `open` serves Open and the folder stand-in; `owner` parents Properties.
std::unique_ptr<QMenu> MakeShellContextMenu(QWidget* owner, const std::string& folder,
                                            const std::string& file_name,
                                            const UrlOpener& open = OpenWithDesktop);
// Shows MakeShellContextMenu at `global_position` (screen coordinates) and
// carries out the command picked.
void ShowShellContextMenu(QWidget* owner, const std::string& folder, const std::string& file_name,
                          QPoint global_position, const UrlOpener& open = OpenWithDesktop);

}  // namespace parvello::ui
