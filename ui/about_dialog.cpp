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

// Changes a copy of the label's palette, since palette() gives read-only access. Without a colour
// group, setColor() covers the active, inactive and disabled states alike, so the text keeps its
// colour when the window loses focus.
void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent, UrlOpener open_url)
    : QDialog(parent), open_url_(std::move(open_url)) {
  setObjectName(QStringLiteral("about_dialog"));
  // Title only: the OK button is the one way out.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);

  // Made before the labels because they, and the links from MakeLink(), take it as their parent.
  frame_ = new QFrame(this);
  frame_->setObjectName(QStringLiteral("frame"));
  frame_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frame_->setLineWidth(1);

  icon_ = new QLabel(frame_);
  icon_->setObjectName(QStringLiteral("icon"));
  icon_->setFixedSize(32, 32);
  // The program's icon from its resources; without them the picture stays empty.
  const QIcon icon(QStringLiteral(":/icons/parvello.svg"));
  if (!icon.isNull()) icon_->setPixmap(icon.pixmap(32, 32));

  product_label_ = new QLabel(QStringLiteral("Parvello"), frame_);
  product_label_->setObjectName(QStringLiteral("product_label"));
  QFont title = product_label_->font();
  title.setPixelSize(19);
  title.setBold(true);
  title.setItalic(true);
  product_label_->setFont(title);
  SetTextColour(product_label_, QColor(128, 0, 0));

  version_label_ =
      new QLabel(QStringLiteral("Version ") + QString::fromLatin1(platform::kShortVersion), frame_);
  version_label_->setObjectName(QStringLiteral("version_label"));
  copyright_label_ = new QLabel(QStringLiteral("\u00A9 2026"), frame_);
  copyright_label_->setObjectName(QStringLiteral("copyright_label"));
  for (QLabel* label : {version_label_, copyright_label_}) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
  }

  // This caption is a fixed name and is set once. The other two links start empty and get their
  // text in Retranslate().
  site_link_ = MakeLink(21, QString::fromLatin1(localisation::kSiteName), "site_link");
  site_link_->setToolTip(WebPageAddress(21));
  support_link_ = MakeLink(20, QString(), "support_link");
  contact_link_ = MakeLink(24, QString(), "contact_link");

  ok_button_ = new QPushButton(this);
  ok_button_->setObjectName(QStringLiteral("ok_button"));
  ok_button_->setMinimumSize(80, 25);
  ok_button_->setDefault(true);
  connect(ok_button_, &QPushButton::clicked, this, &QDialog::accept);

  auto* heading = new QHBoxLayout;
  heading->addWidget(icon_, 0, Qt::AlignTop);
  heading->addSpacing(6);
  auto* names = new QVBoxLayout;
  names->addWidget(product_label_);
  names->addWidget(version_label_);
  heading->addLayout(names);
  heading->addStretch();
  auto* copyright = new QHBoxLayout;
  copyright->addWidget(copyright_label_);
  copyright->addSpacing(8);
  copyright->addWidget(site_link_);
  copyright->addStretch();
  // Passing frame_ to the constructor installs this layout on the frame, while the OK button stays
  // outside it in the dialog's own layout.
  auto* panel = new QVBoxLayout(frame_);
  panel->setContentsMargins(30, 5, 16, 10);
  panel->addLayout(heading);
  panel->addSpacing(8);
  panel->addLayout(copyright);
  panel->addSpacing(8);
  panel->addWidget(support_link_);
  panel->addWidget(contact_link_);
  panel->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 7);
  layout->addWidget(frame_, 1);
  layout->addWidget(ok_button_, 0, Qt::AlignHCenter);
  // Has to come last: it writes to labels and the button created above, and the size it fixes
  // depends on the finished layouts.
  Retranslate();
}

// Keeps the page number on the label as a dynamic property, so one click path serves all the
// links: support_link_ carries 20, and OpenLink() reads that 20 back. The label is owned by
// frame_. Since a QLabel has no clicked signal, the dialog watches its events through the filter
// installed here.
QLabel* AboutDialog::MakeLink(int page, const QString& caption, const char* name) {
  auto* link = new QLabel(caption, frame_);
  link->setObjectName(QString::fromLatin1(name));
  link->setProperty("page", page);
  QFont font = link->font();
  font.setBold(true);
  font.setUnderline(true);
  link->setFont(font);
  link->setCursor(Qt::PointingHandCursor);
  SetTextColour(link, kLinkColour);
  link->installEventFilter(this);
  return link;
}

// Sets every translated caption before measuring, because sizeHint() depends on their lengths. The
// larger value wins in each direction: a hint of 320 by 170 gives a window of 320 by 177. Starting
// from the hint each time also lets the dialog shrink again after a switch to shorter texts.
void AboutDialog::Retranslate() {
  setWindowTitle(PhraseText(localisation::phAboutTitle));
  support_link_->setText(PhraseText(localisation::phAboutSupport));
  contact_link_->setText(PhraseText(localisation::phAboutContact));
  ok_button_->setText(PhraseText(localisation::phAboutOk));
  // Longer translations must not be cut off by the fixed size.
  setFixedSize(sizeHint().expandedTo(QSize(289, 177)));
}

void AboutDialog::OpenLink(QLabel* link) { OpenWebPage(link->property("page").toInt(), open_url_); }

void AboutDialog::HighlightLink(QLabel* link) { SetTextColour(link, kLinkHoverColour); }

void AboutDialog::UnhighlightLink(QLabel* link) { SetTextColour(link, kLinkColour); }

// Captions are plain strings that Qt does not translate by itself, so they are fetched again here.
// The base class still receives every event, this one included.
void AboutDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* link = qobject_cast<QLabel*>(watched);
  // The cast alone is not enough: any other QLabel that came through this filter would have no
  // page number to open.
  if (link && (link == site_link_ || link == support_link_ || link == contact_link_)) {
    switch (event->type()) {
      case QEvent::Enter:
        HighlightLink(link);
        break;
      case QEvent::Leave:
        UnhighlightLink(link);
        break;
      case QEvent::MouseButtonRelease:
        // Acts on release of the left button only; the other buttons do nothing here.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) OpenLink(link);
        break;
      default:
        break;
    }
  }
  // Handled events are passed on too rather than swallowed, so the label still does its own enter,
  // leave and mouse processing.
  return QDialog::eventFilter(watched, event);
}

}  // namespace parvello::ui
