#include "ui/about_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "localisation/phrases.h"
#include "platform/version.h"
#include "ui/phrase_text.h"

namespace parvello::ui {
namespace {

const QColor kLinkColour(0, 0, 255);
const QColor kLinkHoverColour(0, 255, 255);  // aqua

void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent, shell::UrlOpener open_url)
    : QDialog(parent), open_url_(std::move(open_url)) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About Parvello"));
  // Title only: the OK button is the one way out.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(1);

  BrandIcon = new QLabel(Panel1);
  BrandIcon->setObjectName(QStringLiteral("BrandIcon"));
  BrandIcon->setFixedSize(32, 32);
  // The program's icon from its resources; without them the picture stays empty.
  const QIcon icon(QStringLiteral(":/icons/parvello.svg"));
  if (!icon.isNull()) BrandIcon->setPixmap(icon.pixmap(32, 32));

  Label1 = new QLabel(QStringLiteral("Parvello"), Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont title = Label1->font();
  title.setPixelSize(19);
  title.setBold(true);
  title.setItalic(true);
  Label1->setFont(title);
  SetTextColour(Label1, QColor(128, 0, 0));

  Label2 = new QLabel(QStringLiteral("Version ") + QString::fromLatin1(platform::kShortVersion),
                      Panel1);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label3 = new QLabel(QStringLiteral("\u00A9 2026"), Panel1);
  Label3->setObjectName(QStringLiteral("Label3"));
  for (QLabel* label : {Label2, Label3}) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
  }

  lblWebSite = MakeLink(1, QString::fromLatin1(localisation::kSiteName), "lblWebSite");
  lblWebSite->setToolTip(shell::WebPageAddress(21));
  lblTechnicalSupport = MakeLink(2, QString(), "lblTechnicalSupport");
  lblContactUs = MakeLink(3, QString(), "lblContactUs");

  btnOk = new QPushButton(this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setMinimumSize(80, 25);
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

  auto* heading = new QHBoxLayout;
  heading->addWidget(BrandIcon, 0, Qt::AlignTop);
  heading->addSpacing(6);
  auto* names = new QVBoxLayout;
  names->addWidget(Label1);
  names->addWidget(Label2);
  heading->addLayout(names);
  heading->addStretch();
  auto* copyright = new QHBoxLayout;
  copyright->addWidget(Label3);
  copyright->addSpacing(8);
  copyright->addWidget(lblWebSite);
  copyright->addStretch();
  auto* panel = new QVBoxLayout(Panel1);
  panel->setContentsMargins(30, 5, 16, 10);
  panel->addLayout(heading);
  panel->addSpacing(8);
  panel->addLayout(copyright);
  panel->addSpacing(8);
  panel->addWidget(lblTechnicalSupport);
  panel->addWidget(lblContactUs);
  panel->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 7);
  layout->addWidget(Panel1, 1);
  layout->addWidget(btnOk, 0, Qt::AlignHCenter);
  ApplyPhrases();
}

QLabel* AboutDialog::MakeLink(int tag, const QString& caption, const char* name) {
  auto* link = new QLabel(caption, Panel1);
  link->setObjectName(QString::fromLatin1(name));
  link->setProperty("Tag", tag);
  QFont font = link->font();
  font.setBold(true);
  font.setUnderline(true);
  link->setFont(font);
  link->setCursor(Qt::PointingHandCursor);
  SetTextColour(link, kLinkColour);
  link->installEventFilter(this);
  return link;
}

void AboutDialog::ApplyPhrases() {
  lblTechnicalSupport->setText(PhraseText(localisation::phAboutSupport));
  lblContactUs->setText(PhraseText(localisation::phAboutContact));
  btnOk->setText(PhraseText(localisation::phAboutOk));
  // Longer translations must not be cut off by the fixed size.
  setFixedSize(sizeHint().expandedTo(QSize(289, 177)));
}

void AboutDialog::OpenLink(QLabel* sender) {
  switch (sender->property("Tag").toInt()) {
    case 1:
      shell::OpenWebPage(21, open_url_);
      break;
    case 2:
      shell::OpenWebPage(20, open_url_);
      break;
    case 3:
      shell::OpenWebPage(24, open_url_);
      break;
    default:
      break;
  }
}

void AboutDialog::HighlightLink(QLabel* sender) { SetTextColour(sender, kLinkHoverColour); }

void AboutDialog::UnhighlightLink(QLabel* sender) { SetTextColour(sender, kLinkColour); }

void AboutDialog::showEvent(QShowEvent* event) {
  ApplyPhrases();
  QDialog::showEvent(event);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* link = qobject_cast<QLabel*>(watched);
  if (link && (link == lblWebSite || link == lblTechnicalSupport || link == lblContactUs)) {
    switch (event->type()) {
      case QEvent::Enter:
        HighlightLink(link);
        break;
      case QEvent::Leave:
        UnhighlightLink(link);
        break;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) OpenLink(link);
        break;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace parvello::ui
