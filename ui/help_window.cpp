/*
 * Shows HTML in a text browser and decides for each clicked link whether it stays in the window.
 * ShowPage reads a file, shows it through ShowHtml and records its address in page_; LinkClicked
 * resolves links against that address and either calls ShowPage again or hands the target to
 * open_external_. While page_ is empty no link counts as a neighbouring page.
 */
#include "ui/help_window.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cerrno>
#include <utility>

#include "localisation/phrases.h"
#include "platform/error_text.h"
#include "platform/whole_file.h"
#include "ui/phrase_text.h"

namespace parvello::ui {

HelpWindow::HelpWindow(QWidget* parent, UrlOpener open_external)
    : QWidget(parent, Qt::Window), open_external_(std::move(open_external)) {
  setObjectName(QStringLiteral("frmHelp"));
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("tbHelp"));
  // Every link is ours to follow: the browser would read files itself.
  browser_->setOpenLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::LinkClicked);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(720, 600);
  Retranslate();
}

std::string HelpWindow::ShowPage(const std::string& path) {
  std::string content;
  if (const int error = platform::ReadRegularFile(path, content); error != 0)
    return "\"" + path + "\": " +
           (error == platform::kFileMissing ? platform::ErrorText(ENOENT)
                                            : platform::ErrorText(error));
  // ShowHtml clears page_, so the address is set after it; the other way round the page would lose
  // the folder its links are resolved against.
  ShowHtml(FromBytes(content));
  page_ = QUrl::fromLocalFile(FromBytes(path));
  browser_->document()->setMetaInformation(QTextDocument::DocumentUrl, page_.toString());
  return {};
}

void HelpWindow::ShowHtml(const QString& html) {
  page_.clear();
  browser_->setHtml(html);
}

void HelpWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

void HelpWindow::Retranslate() { setWindowTitle(PhraseText(localisation::phHelpCaption)); }

void HelpWindow::LinkClicked(const QUrl& link) {
  // A bare "#top" has no path: it means a place in the text now shown, also when that text came
  // from no file.
  if (link.isRelative() && link.path().isEmpty()) {
    browser_->scrollToAnchor(link.fragment());
    return;
  }
  // With page_ at /help/index.html, the link "masks.html#star" becomes /help/masks.html#star.
  const QUrl target = page_.isEmpty() ? link : page_.resolved(link);
  // The folders must be equal, so a page in a subfolder goes to the opener. path() leaves out the
  // fragment, so "masks.html#star" still ends with ".html".
  const bool neighbour_page = target.isLocalFile() && !page_.isEmpty() &&
                              QFileInfo(target.toLocalFile()).absolutePath() ==
                                  QFileInfo(page_.toLocalFile()).absolutePath() &&
                              target.path().endsWith(QStringLiteral(".html"));
  if (!neighbour_page) {
    open_external_(target);
    return;
  }
  const std::string reason = ShowPage(QFile::encodeName(target.toLocalFile()).toStdString());
  if (!reason.empty()) {
    // The reason holds a file path, which may contain '<' or '&'; escaped, it shows as text and
    // not as markup.
    ShowHtml(HelpNotShownText(reason).toHtmlEscaped());
    return;
  }
  if (target.hasFragment()) browser_->scrollToAnchor(target.fragment());
}

QString HelpNotShownText(const std::string& reason) {
  return PhraseText(localisation::phHelpNotShown) + QLatin1Char(' ') + FromBytes(reason);
}

}  // namespace parvello::ui
