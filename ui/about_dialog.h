// The About dialog: product name, version, copyright line and three links to
// the maker's web site. Modal, with an OK button only.
#pragma once

#include <QDialog>

#include "ui/desktop_services.h"

class QFrame;
class QLabel;
class QPushButton;

namespace parvello::ui {

class AboutDialog final : public QDialog {
  Q_OBJECT

 public:
  // `open_url` opens the links' pages.
  explicit AboutDialog(QWidget* parent, UrlOpener open_url = OpenWithDesktop);

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The captions of phrases 150 to 152 in the current language; on each
  // QEvent::LanguageChange.
  void Retranslate();
  QLabel* MakeLink(int page, const QString& caption, const char* name);
  // The link labels' handlers; a link's "page" property is the web page it opens.
  void OpenLink(QLabel* link);
  void HighlightLink(QLabel* link);
  void UnhighlightLink(QLabel* link);

  UrlOpener open_url_;
  QFrame* frame_ = nullptr;
  QLabel* icon_ = nullptr;
  QLabel* product_label_ = nullptr;
  QLabel* version_label_ = nullptr;
  QLabel* copyright_label_ = nullptr;
  QLabel* site_link_ = nullptr;
  QLabel* support_link_ = nullptr;
  QLabel* contact_link_ = nullptr;
  QPushButton* ok_button_ = nullptr;
};

}  // namespace parvello::ui
