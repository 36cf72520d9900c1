// What the window tests, benchmarks and tools reach inside the windows: the
// widgets by object name, and beyond them the main window's workers, the
// places the pointer touched, the language in use and the status line.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "ui/main_window.h"

namespace parvello::testing {

// The child of `owner` of that class and object name; the test program
// stops when there is none (a widget renamed or gone).
template <class T>
T* Find(QObject& owner, const char* name) {
  T* found = owner.findChild<T*>(QString::fromLatin1(name));
  if (!found) qFatal("no child %s of %s", name, qPrintable(owner.objectName()));
  return found;
}

}  // namespace parvello::testing

namespace parvello::ui {

class MainWindowTestAccess {
 public:
  static std::unique_ptr<engine::SearchJob>& SearchJob(MainWindow& window) {
    return window.search_job_;
  }
  static std::unique_ptr<deletion::DeletionJob>& DeletionJob(MainWindow& window) {
    return window.deletion_job_;
  }
  static Place*& HoveredPlace(MainWindow& window) { return window.hovered_place_; }
  static Place*& ClickedPlace(MainWindow& window) { return window.clicked_place_; }
  static const std::string& LanguageFile(MainWindow& window) { return window.language_file_; }
  static platform::Dispatcher& Dispatcher(MainWindow& window) { return window.dispatcher_; }
  static void ShowScannedFolder(MainWindow& window, const std::string& folder) {
    window.ShowScannedFolder(folder);
  }
  static void ShowComparedFiles(MainWindow& window, const std::string& path1,
                                const std::string& path2) {
    window.ShowComparedFiles(path1, path2);
  }
  static void SetStatus(MainWindow& window, const QString& text) { window.SetStatus(text); }
  static void ShowProgress(MainWindow& window, const engine::SearchProgress& progress) {
    window.ShowProgress(progress);
  }
  static QColor WindowTextColour(MainWindow& window) { return window.WindowTextColour(); }
};

}  // namespace parvello::ui
