// The About dialog: product name, version, copyright line and three links to
// the maker's web site. Modal, with an OK button only.
#pragma once

#include <QDialog>

#include "ui/desktop_services.h"

class QFrame;
class QLabel;
class QPushButton;

namespace parvello::ui {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  // `open_url` opens the links' pages.
  explicit AboutDialog(QWidget* parent, shell::UrlOpener open_url = shell::OpenWithDesktop);

  // The captions of phrases 150 to 152 in the current language (on every showing).
  void ApplyPhrases();

  // The link labels' handlers; a link's "Tag" property selects its page.
  void OpenLink(QLabel* sender);
  void HighlightLink(QLabel* sender);
  void UnhighlightLink(QLabel* sender);

  QFrame* Panel1 = nullptr;
  QLabel* BrandIcon = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* lblWebSite = nullptr;
  QLabel* lblTechnicalSupport = nullptr;
  QLabel* lblContactUs = nullptr;
  QPushButton* btnOk = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* MakeLink(int tag, const QString& caption, const char* name);

  shell::UrlOpener open_url_;
};

}  // namespace parvello::ui
