// The help window: the bundled HTML pages in a text browser that follows the
// palette. Links between the pages of the help's folder and to places inside
// a page are followed in the window; any other link goes to the desktop
// (a browser, a mail program) through the opener given. Widgets by object
// name: frmHelp, the window; tbHelp, the text browser.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <string>

#include "ui/desktop_services.h"

class QTextBrowser;

namespace parvello::ui {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  // A window of its own, above `parent` (which may be null).
  HelpWindow(QWidget* parent, UrlOpener open_external = OpenWithDesktop);

  // Shows the UTF-8 page in the file `path`. Empty when it is shown, else why
  // it could not be read (what was shown stays).
  std::string ShowPage(const std::string& path);
  // Shows `html` as a page that belongs to no folder (links to other pages
  // then go to the desktop).
  void ShowHtml(const QString& html);
  // The caption in the current language; on each QEvent::LanguageChange.
  void Retranslate();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void LinkClicked(const QUrl& link);

  QTextBrowser* browser_ = nullptr;
  QUrl page_;  // the file shown, empty for a page given as text
  UrlOpener open_external_;
};

// The message that says why the help could not be shown.
QString HelpNotShownText(const std::string& reason);

}  // namespace parvello::ui
