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
  setObjectName(QStringLiteral("frmInformation"));
  setModal(false);
  setSizeGripEnabled(true);
  resize(643, 331);

  pnlLabel = new QLabel(this);
  pnlLabel->setObjectName(QStringLiteral("pnlLabel"));
  pnlLabel->setAlignment(Qt::AlignCenter);
  pnlLabel->setMinimumHeight(33);
  QFont heading = pnlLabel->font();
  heading.setPixelSize(19);
  pnlLabel->setFont(heading);

  mmInfo = new QPlainTextEdit(this);
  mmInfo->setObjectName(QStringLiteral("mmInfo"));
  mmInfo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  mmInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mmInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  btnOK = new QPushButton(this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setMinimumSize(75, 25);
  connect(btnOK, &QPushButton::clicked, this, &QWidget::hide);

  auto* pnlButtons = new QHBoxLayout;
  pnlButtons->setContentsMargins(0, 4, 8, 4);
  pnlButtons->addStretch();
  pnlButtons->addWidget(btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnlLabel);
  layout->addWidget(mmInfo, 1);
  layout->addLayout(pnlButtons);
  ApplyPhrases();
}

void FailedDeletionsDialog::ApplyPhrases() {
  setWindowTitle(PhraseText(localisation::phInfoCaption));
  pnlLabel->setText(PhraseText(localisation::phInfoHeading));
  btnOK->setText(PhraseText(localisation::phInfoOk));
}

void FailedDeletionsDialog::SetLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  mmInfo->setPlainText(FromBytes(text));
}

void FailedDeletionsDialog::ShowWithoutBlocking() {
  show();
  raise();
  activateWindow();
}

void FailedDeletionsDialog::showEvent(QShowEvent* event) {
  ApplyPhrases();
  QDialog::showEvent(event);
}

}  // namespace parvello::ui
