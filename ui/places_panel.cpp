/*
 * Draws a vertical stack of coloured bars and turns mouse, keyboard and drop input into signals,
 * leaving their meaning to the receiver. Painting, hit-testing and scrolling share one geometry:
 * PlaceRect() turns an index into a rectangle, PlaceAt() does the reverse, and UpdateScrollRange()
 * has to run whenever the number of bars or the viewport's height changes. The current entry is
 * kept as an index, so Insert() and Remove() shift it to keep it on its entry.
 */
#include "ui/places_panel.h"

#include <QFile>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "ui/phrase_text.h"
#include "ui/safe_removal.h"

namespace parvello::ui {
namespace {

constexpr int kMargin = 3;
constexpr int kSpacing = 2;
constexpr int kSignSize = 9;
constexpr int kLockSize = 16;
// Moves the left edge of an excluded folder's bar in the painting alone; PlaceRect() and PlaceAt()
// leave it out, so a click in the indent still hits the entry.
constexpr int kExclusionIndent = 18;

// The local paths of a drag, each ending with '/'; which of them are
// folders is for the receiver to find out.
std::vector<std::string> LocalPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    std::string path = QFile::encodeName(url.toLocalFile()).toStdString();
    if (path.empty() || path[0] != '/') continue;
    // "/home/a" becomes "/home/a/", while the root "/" stays as it is.
    if (path.back() != '/') path += '/';
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace

PlacesPanel::PlacesPanel(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Reached with Tab; a click does not take the focus, so the mouse leaves
  // no focus frame behind.
  setFocusPolicy(Qt::TabFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Without tracking, move events come only while a button is held, and Hovered would stay silent
  // during plain pointing.
  viewport()->setMouseTracking(true);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  setAcceptDrops(true);
}

Place* PlacesPanel::At(int index) const {
  return index >= 0 && index < Count() ? places_[static_cast<std::size_t>(index)].get() : nullptr;
}

// Compares addresses without reading through `place`, so the setters can check a pointer, nullptr
// included, before they use it.
int PlacesPanel::IndexOf(const Place* place) const {
  for (int i = 0; i < Count(); ++i)
    if (places_[static_cast<std::size_t>(i)].get() == place) return i;
  return -1;
}

Place* PlacesPanel::Insert(int index, std::string caption, const QColor& color, bool excluded) {
  index = std::clamp(index, 0, Count());
  // The entry lives on the heap: when places_ grows or shifts, pointers move and not the Place
  // that callers hold.
  auto made = std::make_unique<Place>(Place{std::move(caption), color, false, excluded});
  Place* place = made.get();
  places_.insert(places_.begin() + index, std::move(made));
  // With current_ at 2, inserting at 1 moves it to 3; inserting at 2 leaves it at 2, which is now
  // the new entry.
  if (index < current_) ++current_;
  UpdateScrollRange();
  viewport()->update();
  NotifyAccessible(QAccessible::ObjectCreated, index);
  return place;
}

void PlacesPanel::Remove(const Place* place) {
  const int index = IndexOf(place);
  if (index < 0) return;
  // Sent while the entry is still in places_, so `index` names the one that goes and not its
  // successor.
  NotifyAccessible(QAccessible::ObjectDestroyed, index);
  places_.erase(places_.begin() + index);
  // Removing the current entry hands the role to the next one, or to the one before if it was
  // last: of three entries with current_ 2, removing the last leaves 1. An emptied panel ends at
  // 0.
  if (index < current_ || current_ >= Count()) current_ = std::max(0, current_ - 1);
  UpdateScrollRange();
  viewport()->update();
}

void PlacesPanel::SetCaption(Place* place, std::string caption) {
  if (IndexOf(place) < 0) return;
  place->caption = std::move(caption);
  viewport()->update();
  NotifyAccessible(QAccessible::NameChanged, IndexOf(place));
}

void PlacesPanel::SetColor(Place* place, const QColor& color) {
  if (IndexOf(place) < 0 || place->color == color) return;
  place->color = color;
  viewport()->update();
}

void PlacesPanel::SetProtected(Place* place, bool is_protected) {
  if (IndexOf(place) < 0 || place->is_protected == is_protected) return;
  place->is_protected = is_protected;
  viewport()->update();
  NotifyAccessible(QAccessible::DescriptionChanged, IndexOf(place));
}

// Bars follow the font: a line height of 16 gives bars of 24 pixels and, with kSpacing, a step of
// 26 from one to the next.
int PlacesPanel::BarHeight() const { return fontMetrics().height() + 8; }

QRect PlacesPanel::PlaceRect(int index) const {
  const int top = kMargin + index * (BarHeight() + kSpacing) - verticalScrollBar()->value();
  return QRect(kMargin, top, viewport()->width() - 2 * kMargin, BarHeight());
}

Place* PlacesPanel::PlaceAt(const QPoint& point) const {
  // Undoes PlaceRect(). With a step of 26 and no scrolling, a point at y 30 gives 27, which is
  // entry 1 (27 / 26), one pixel below its top (27 % 26).
  const int y = point.y() + verticalScrollBar()->value() - kMargin;
  // A negative y has to stop here, since integer division rounds towards zero and would take the
  // top margin for entry 0.
  if (y < 0 || point.x() < kMargin || point.x() >= viewport()->width() - kMargin) return nullptr;
  const int step = BarHeight() + kSpacing;
  if (y % step >= BarHeight()) return nullptr;  // in the gap between two bars
  return At(y / step);
}

void PlacesPanel::SetCurrentIndex(int index) {
  if (Count() == 0) return;
  index = std::clamp(index, 0, Count() - 1);
  // Scrolls just far enough to show the bar with its margin. In a viewport 100 high, a 24-pixel
  // bar 4 spans 107 to 130, so the value grows by 130 - 100 + 1 + 3 = 34 and the bar ends at 96.
  const QRect bar = PlaceRect(index);
  if (bar.top() < 0)
    verticalScrollBar()->setValue(verticalScrollBar()->value() + bar.top() - kMargin);
  else if (bar.bottom() >= viewport()->height())
    verticalScrollBar()->setValue(verticalScrollBar()->value() + bar.bottom() -
                                  viewport()->height() + 1 + kMargin);
  // Comes after the scrolling, so that asking for the current entry again still brings it into
  // view.
  if (index == current_) return;
  current_ = index;
  viewport()->update();
  if (hasFocus()) NotifyAccessible(QAccessible::Focus, current_);
}

void PlacesPanel::Press(int index) {
  if (index < 0 || index >= Count()) return;
  SetCurrentIndex(index);
  // The rectangle is taken after SetCurrentIndex(), which may have scrolled; an earlier one could
  // point at another entry.
  emit Pressed(Qt::LeftButton, PlaceRect(index).center());
}

void PlacesPanel::NotifyAccessible(QAccessible::Event type, int index) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(this, type);
  event.setChild(index);
  QAccessible::updateAccessibility(&event);
}

void PlacesPanel::UpdateScrollRange() {
  // The last bar has no gap below it, hence the kSpacing taken off: five bars of 24 need 6 + 130 -
  // 2 = 134 pixels, and a viewport of 100 then scrolls from 0 to 34.
  const int content = 2 * kMargin + Count() * (BarHeight() + kSpacing) - kSpacing;
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(BarHeight() + kSpacing);
}

void PlacesPanel::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  QLinearGradient background(0, 0, 0, viewport()->height());
  background.setColorAt(0, Qt::white);
  background.setColorAt(1, QColor(0xE8, 0xE8, 0xE8));
  painter.fillRect(viewport()->rect(), background);
  painter.setRenderHint(QPainter::Antialiasing, false);

  for (int i = 0; i < Count(); ++i) {
    const Place& place = *places_[static_cast<std::size_t>(i)];
    const QRect bar = PlaceRect(i).adjusted(place.excluded ? kExclusionIndent : 0, 0, 0, 0);
    if (bar.bottom() < 0 || bar.top() > viewport()->height()) continue;
    const QColor colour = place.color;
    QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
    fill.setColorAt(0, colour.lighter(125));
    fill.setColorAt(1, colour);
    painter.fillRect(bar, fill);
    painter.setPen(colour.darker(170));
    // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width and
    // height, so it is shrunk to stay on the bar.
    painter.drawRect(bar.adjusted(0, 0, -1, -1));

    // The minus sign of an expanded place, as the caption bars show it; an
    // excluded folder's is crossed out.
    const QRect sign(bar.left() + 6, bar.center().y() - kSignSize / 2, kSignSize, kSignSize);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(Qt::white);
    painter.drawRect(sign);
    if (place.excluded) {
      painter.drawLine(sign.topLeft() + QPoint(2, 2), sign.bottomRight() - QPoint(2, 2));
      painter.drawLine(sign.topRight() + QPoint(-2, 2), sign.bottomLeft() + QPoint(2, -2));
    } else {
      painter.drawLine(sign.left() + 2, sign.center().y(), sign.right() - 2, sign.center().y());
    }
    // Left white, the brush would fill the next bar's outline and cover its gradient.
    painter.setBrush(Qt::NoBrush);

    QRect text = bar.adjusted(sign.right() - bar.left() + 7, 0, -6, 0);
    if (places_[static_cast<std::size_t>(i)]->is_protected) {
      const QRect lock(bar.right() - 4 - kLockSize, bar.center().y() - kLockSize / 2 + 1, kLockSize,
                       kLockSize);
      LockIcon().paint(&painter, lock);
      // The text gives way to the lock before it is elided, so a long caption is shortened in the
      // middle and does not run under the icon.
      text.setRight(lock.left() - 4);
    }
    painter.setPen(Qt::black);
    painter.drawText(
        text, Qt::AlignVCenter | Qt::AlignLeft,
        fontMetrics().elidedText(FromBytes(place.caption), Qt::ElideMiddle, text.width()));

    if (i == current_ && hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = bar.adjusted(2, 2, -2, -2);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
  }
}

void PlacesPanel::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
}

void PlacesPanel::mousePressEvent(QMouseEvent* event) {
  if (const Place* hit = PlaceAt(event->position().toPoint())) SetCurrentIndex(IndexOf(hit));
  emit Pressed(event->buttons() | event->button(), event->position().toPoint());
}

void PlacesPanel::mouseMoveEvent(QMouseEvent* event) { emit Hovered(event->position().toPoint()); }

bool PlacesPanel::viewportEvent(QEvent* event) {
  // Watched on the viewport, so Left is also emitted when the pointer moves onto the scroll bar.
  if (event->type() == QEvent::Leave) emit Left();
  return QAbstractScrollArea::viewportEvent(event);
}

void PlacesPanel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      // Stepping past either end needs no check here, because SetCurrentIndex() clamps the index
      // and does nothing in an empty panel.
      SetCurrentIndex(current_ - 1);
      break;
    case Qt::Key_Down:
      SetCurrentIndex(current_ + 1);
      break;
    case Qt::Key_Home:
      SetCurrentIndex(0);
      break;
    case Qt::Key_End:
      SetCurrentIndex(Count() - 1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      Press(current_);
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

void PlacesPanel::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Scrolls the entry into view but returns before its own notification, as the index is
  // unchanged; the focus is therefore announced below.
  SetCurrentIndex(current_);
  viewport()->update();
  NotifyAccessible(QAccessible::Focus, current_);
}

void PlacesPanel::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void PlacesPanel::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

// Moves follow only an accepted enter, where the data was already checked.
void PlacesPanel::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void PlacesPanel::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalPaths(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  emit FoldersDropped(paths);
}

}  // namespace parvello::ui
