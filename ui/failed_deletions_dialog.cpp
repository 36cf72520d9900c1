/*
 * Shows a list of text lines under a centred heading, with one button that puts the dialog away. A
 * caller hands over the whole list with SetLines and then calls ShowWithoutBlocking; the two are
 * independent, so the text can also be replaced while the dialog is open. Retranslate sets the
 * captions at construction and on a language change, and leaves the lines as they are.
 */
#include "ui/failed_deletions_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "localisation/phrases.h"
#include "ui/phrase_text.h"

namespace parvello::ui {

FailedDeletionsDialog::FailedDeletionsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("failed_deletions_dialog"));
  setModal(false);
  setSizeGripEnabled(true);
  resize(643, 331);

  heading_ = new QLabel(this);
  heading_->setObjectName(QStringLiteral("heading"));
  heading_->setAlignment(Qt::AlignCenter);
  heading_->setMinimumHeight(33);
  QFont heading = heading_->font();
  heading.setPixelSize(19);
  heading_->setFont(heading);

  failures_ = new QPlainTextEdit(this);
  failures_->setObjectName(QStringLiteral("failures"));
  failures_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  failures_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  failures_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  ok_button_ = new QPushButton(this);
  ok_button_->setObjectName(QStringLiteral("ok_button"));
  ok_button_->setMinimumSize(75, 25);
  // Hides rather than closes or deletes, so the widgets and their text are still there for the
  // next showing.
  connect(ok_button_, &QPushButton::clicked, this, &QWidget::hide);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 4, 8, 4);
  buttons->addStretch();
  buttons->addWidget(ok_button_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(heading_);
  layout->addWidget(failures_, 1);
  layout->addLayout(buttons);
  // The heading and the button have no text before this call, and it uses both, so it comes after
  // they are built.
  Retranslate();
}

void FailedDeletionsDialog::Retranslate() {
  setWindowTitle(PhraseText(localisation::phInfoCaption));
  heading_->setText(PhraseText(localisation::phInfoHeading));
  ok_button_->setText(PhraseText(localisation::phInfoOk));
}

void FailedDeletionsDialog::SetLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    // The break goes between entries, not after the last: "a" and "b" give "a\nb", with no empty
    // line at the end.
    if (!text.empty()) text += '\n';
    text += line;
  }
  failures_->setPlainText(FromBytes(text));
}

void FailedDeletionsDialog::ShowWithoutBlocking() {
  show();
  raise();
  activateWindow();
}

void FailedDeletionsDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

}  // namespace parvello::ui
