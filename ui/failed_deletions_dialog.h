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

class FailedDeletionsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FailedDeletionsDialog(QWidget* parent);

  // Captions from the phrase table in the current language (on every showing).
  void ApplyPhrases();
  // Replaces the lines of the memo, one line per entry.
  void SetLines(const std::vector<std::string>& lines);
  // Shows the dialog without blocking, or brings it to the front when it is
  // already open.
  void ShowWithoutBlocking();

  QLabel* pnlLabel = nullptr;
  QPlainTextEdit* mmInfo = nullptr;
  QPushButton* btnOK = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace parvello::ui
