// The places panel: a column of coloured caption bars, one per search place,
// each followed by the folders excluded inside it (indented), with the "add
// a place" entry last. Folders dropped on it are offered as places. The panel only shows and
// hit-tests its entries; what a click or the pointer does is the main window's business.
//
// Threading: main thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QColor>
#include <memory>
#include <string>
#include <vector>

namespace parvello::ui {

// One entry of the panel. Its address stays valid until it is removed.
struct Place {
  std::string caption;  // UTF-8 bytes, kept as given (a place's folder path)
  QColor color;
  bool is_protected = false;  // its files may not be removed; drawn with a lock
  bool excluded = false;      // an excluded folder shown under its place
};

class PlacesPanel final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit PlacesPanel(QWidget* parent = nullptr);

  int Count() const { return static_cast<int>(places_.size()); }
  // nullptr when `index` is out of range.
  Place* At(int index) const;
  // -1 when `place` is not in the panel.
  int IndexOf(const Place* place) const;
  // Inserts before `index` (clamped to 0..Count()) and returns the new entry.
  Place* Insert(int index, std::string caption, const QColor& color, bool excluded = false);
  void Remove(const Place* place);
  void SetCaption(Place* place, std::string caption);
  void SetColor(Place* place, const QColor& color);
  void SetProtected(Place* place, bool is_protected);

  // The entry under `point` (viewport coordinates), or nullptr.
  Place* PlaceAt(const QPoint& point) const;
  // Where entry `index` is drawn, in viewport coordinates.
  QRect PlaceRect(int index) const;

  // The entry that holds the keyboard focus while the panel has it; arrows
  // move it, Enter and Space press it. It stays with its entry when others
  // come or go above it; an entry inserted at its place becomes current (a
  // place just added through the add entry).
  int CurrentIndex() const { return current_; }
  void SetCurrentIndex(int index);
  // What a left click on entry `index` does: it becomes current, is scrolled
  // into view, and Pressed is emitted at its centre.
  void Press(int index);

 signals:
  // Viewport coordinates; `buttons` holds every button down, the pressed one included.
  void Pressed(Qt::MouseButtons buttons, const QPoint& point);
  void Hovered(const QPoint& point);
  void Left();
  // Local folders dropped on the panel, as paths ending with '/'.
  void FoldersDropped(const std::vector<std::string>& folders);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  int BarHeight() const;
  void UpdateScrollRange();
  // Tells assistive technology about entry `index` (a no-op when none listens).
  void NotifyAccessible(QAccessible::Event type, int index);

  std::vector<std::unique_ptr<Place>> places_;
  int current_ = 0;
};

}  // namespace parvello::ui
