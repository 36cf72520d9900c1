// The Information dialog: the files a deletion could not delete, each with
// the system's reason. Created once with the main window, then only hidden
// and shown again; it never blocks the main window.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace parvello::ui {

class FailedDeletionsDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit FailedDeletionsDialog(QWidget* parent);

  // Replaces the lines of the list, one line per entry.
  void SetLines(const std::vector<std::string>& lines);
  // Shows the dialog without blocking, or brings it to the front when it is
  // already open.
  void ShowWithoutBlocking();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // Captions from the phrase table in the current language; on each
  // QEvent::LanguageChange.
  void Retranslate();

  QLabel* heading_ = nullptr;
  QPlainTextEdit* failures_ = nullptr;
  QPushButton* ok_button_ = nullptr;
};

}  // namespace parvello::ui
