/*
 * Supplies the accessible objects for the places panel and the results list. AccessibleFactory()
 * builds a root object when Qt asks for a widget's interface; the root's child() makes a leaf on
 * first request, registers it with Qt and caches its id, so a client that asks again meets the
 * same object. Leaves keep no copies of texts or states but read them from the widget or its model
 * at each call. No QObject stands behind a leaf, so the roots must delete the leaves themselves.
 * Apart from this, an event filter turns keyboard menu requests in the results list into its
 * context menu signal.
 */
#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "localisation/phrases.h"
#include "ui/phrase_text.h"
#include "ui/places_panel.h"
#include "ui/results_view.h"

namespace parvello::ui {
namespace {

QWindow* WindowOf(const QWidget* widget) {
  // windowHandle() is null until the top-level window has a native window, so null can come back
  // for a live widget too.
  return widget ? widget->window()->windowHandle() : nullptr;
}

// What the children of our own widgets share: no object and no children of
// their own, the owner widget as parent and window, read-only texts.
template <class Owner>
class LeafAccessible : public QAccessibleInterface {
 public:
  explicit LeafAccessible(Owner* owner) : owner_(owner) {}

  // Without a QObject, Qt does not drop a leaf when some object dies; it stays registered until a
  // root deletes its id.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return WindowOf(owner_); }
  QAccessibleInterface* parent() const override {
    // Asked of Qt each time instead of being stored, so a leaf holds no pointer to its root that
    // could go stale.
    return QAccessible::queryAccessibleInterface(owner_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}

 protected:
  // Turns null when the widget is destroyed. A client may still hold a leaf then, so the isValid()
  // overrides test this before they touch the widget.
  QPointer<Owner> owner_;
};

// ---- Places panel -------------------------------------------------------

// One entry of the panel. It follows its entry, not a position: the entries
// above may come and go.
class PlaceAccessible final : public LeafAccessible<PlacesPanel>,
                              public QAccessibleActionInterface {
 public:
  PlaceAccessible(PlacesPanel* panel, const Place* place) : LeafAccessible(panel), place_(place) {}

  const Place* Entry() const { return place_; }
  // Looked up afresh at each call, as the position shifts when entries above come or go; -1 once
  // the widget is destroyed.
  int Index() const { return owner_ ? owner_->IndexOf(place_) : -1; }

  bool isValid() const override { return Index() >= 0; }

  QString text(QAccessible::Text type) const override {
    // This must come first: place_ may point to an entry that has been removed, and it may be
    // dereferenced only after the panel has found it again.
    if (!isValid()) return {};
    if (type == QAccessible::Name) {
      // For an excluded entry the caption is set into a phrase, so the exclusion is part of the
      // name that is read out.
      if (place_->excluded)
        return FromBytes(FillPhrase(localisation::phExcludedEntry, {place_->caption}));
      return FromBytes(place_->caption);
    }
    if (type == QAccessible::Description && place_->is_protected)
      return PhraseText(localisation::phProtectedPlace);
    return {};
  }

  QRect rect() const override {
    const int index = Index();
    if (index < 0) return {};
    const QRect bar = owner_->PlaceRect(index);
    // PlaceRect() is in viewport coordinates, while accessibility clients expect screen
    // coordinates; only the corner needs mapping, the size stays.
    return QRect(owner_->viewport()->mapToGlobal(bar.topLeft()), bar.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    const int index = Index();
    if (index < 0) return state;
    state.focusable = true;
    // Both parts are needed: the panel keeps a current entry even while the keyboard focus is in
    // another widget.
    state.focused = owner_->hasFocus() && owner_->CurrentIndex() == index;
    // An entry scrolled out of the viewport counts as invisible though it is still a child of the
    // list.
    state.invisible =
        !owner_->isVisible() || !owner_->viewport()->rect().intersects(owner_->PlaceRect(index));
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast is needed because the result is a void pointer: the action interface is a second
    // base class with an address of its own, and a plain `this` would point the caller at the
    // wrong base.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
  QStringList keyBindingsForAction(const QString& action) const override {
    if (action == pressAction()) return {QStringLiteral("Return")};
    return {};
  }
  void doAction(const QString& action) override {
    // A client can act on an entry that has gone since it was last read; such a request is
    // dropped.
    if (!isValid()) return;
    if (action == setFocusAction()) {
      owner_->setFocus(Qt::OtherFocusReason);
      owner_->SetCurrentIndex(Index());
    } else if (action == pressAction()) {
      // A press may open the folder picker, a modal dialog; the caller on
      // the accessibility bus gets its answer first, as for Qt's buttons.
      QMetaObject::invokeMethod(
          owner_.data(),
          [panel = owner_, place = place_] {
            // The lambda holds copies of the guarded panel pointer and the place, not `this`,
            // because this object may be deleted before the queued call runs. The index is looked
            // up at that later moment, as the entries may have moved.
            if (panel) panel->Press(panel->IndexOf(place));
          },
          Qt::QueuedConnection);
    }
  }

 private:
  // Not owned, and possibly dangling after a removal; it serves as the identity of the entry, to
  // be looked up in the panel before use.
  const Place* place_;
};

// The root object of the places panel. Its cache maps a place to the id of its registered leaf, so
// that a leaf survives changes in the order of the entries and is found again under its new index.
class PlacesAccessible final : public QAccessibleWidget {
 public:
  explicit PlacesAccessible(PlacesPanel* panel) : QAccessibleWidget(panel, QAccessible::List) {}
  ~PlacesAccessible() override {
    // Qt keeps registered interfaces until their id is deleted, so those made by child() would
    // otherwise outlive the panel's root.
    for (const auto& [place, id] : entries_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return Panel()->Count(); }

  QAccessibleInterface* child(int index) const override {
    const Place* place = Panel()->At(index);
    if (!place) return nullptr;
    // Sweeping before the lookup means that the id found below belongs to an interface that still
    // exists.
    ForgetRemovedEntries();
    const auto found = entries_.find(place);
    if (found != entries_.end()) return QAccessible::accessibleInterface(found->second);
    auto* entry = new PlaceAccessible(Panel(), place);
    // Registration hands the object over to Qt; the map keeps the id only, and deletion goes
    // through that id.
    entries_.emplace(place, QAccessible::registerAccessibleInterface(entry));
    return entry;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    // A null pointer or an interface of another class fails the cast and gives -1.
    const auto* entry = dynamic_cast<const PlaceAccessible*>(child);
    return entry ? Panel()->IndexOf(entry->Entry()) : -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    // The point arrives in screen coordinates and is mapped to the viewport, the reverse of what
    // rect() does.
    const Place* hit = Panel()->PlaceAt(Panel()->viewport()->mapFromGlobal(QPoint(x, y)));
    return hit ? child(Panel()->IndexOf(hit)) : nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    return Panel()->hasFocus() ? child(Panel()->CurrentIndex()) : nullptr;
  }

 private:
  // The cast holds because the constructor accepts nothing but a PlacesPanel.
  PlacesPanel* Panel() const { return static_cast<PlacesPanel*>(widget()); }

  // The interfaces of entries no longer in the panel. The places are few, so
  // a look over all of them is cheap.
  void ForgetRemovedEntries() const {
    // More cached entries than places proves that some are stale: with five cached and one place
    // removed, 5 > 4 starts the sweep. If a place was replaced instead, 5 <= 5 and the old leaf
    // waits until the cache outgrows the panel.
    if (static_cast<int>(entries_.size()) <= Panel()->Count()) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (Panel()->IndexOf(it->first) >= 0) {
        ++it;
        continue;
      }
      QAccessible::deleteAccessibleInterface(it->second);
      // erase() returns the next position, so the iterator must not be advanced as well.
      it = entries_.erase(it);
    }
  }

  // Mutable because child() is const in Qt's interface yet fills the cache.
  mutable std::unordered_map<const Place*, QAccessible::Id> entries_;
};

// ---- Results list -------------------------------------------------------
//
// Children as Qt lays out its item views, so the focus and selection notices
// of QTreeView name the right child: first the column headers, then the
// cells row by row; child (row + 1) * columns + column.

class ColumnHeaderAccessible final : public LeafAccessible<ResultsView> {
 public:
  ColumnHeaderAccessible(ResultsView* view, int column) : LeafAccessible(view), column_(column) {}

  int Column() const { return column_; }

  // A header is tied to a column number, so it stays valid across row changes and fails only when
  // the widget or that column is gone.
  bool isValid() const override { return owner_ && column_ < owner_->Model().columnCount(); }
  QString text(QAccessible::Text type) const override {
    if (type != QAccessible::Name || !isValid()) return {};
    return owner_->Model().headerData(column_, Qt::Horizontal).toString();
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QHeaderView* header = owner_->header();
    // sectionViewportPosition() allows for horizontal scrolling and for columns that were moved,
    // so the rectangle matches what is on screen.
    return QRect(header->mapToGlobal(QPoint(header->sectionViewportPosition(column_), 0)),
                 QSize(header->sectionSize(column_), header->height()));
  }
  QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = !isValid() || owner_->header()->isHidden();
    return state;
  }

 private:
  int column_;
};

// One cell. It holds a persistent index, so it stays with its file while
// rows above are removed, and turns invalid when its row goes.
class ResultCellAccessible final : public LeafAccessible<ResultsView>,
                                   public QAccessibleTableCellInterface,
                                   public QAccessibleActionInterface {
 public:
  ResultCellAccessible(ResultsView* view, const QModelIndex& index)
      : LeafAccessible(view), index_(index) {}

  bool isValid() const override { return owner_ && index_.isValid(); }

  QString text(QAccessible::Text type) const override {
    if (!isValid()) return {};
    if (type == QAccessible::Name) return index_.data(Qt::DisplayRole).toString();
    // The lock beside a file that may not be removed, in words.
    if (type == QAccessible::Description && index_.column() == ResultsModel::ColName &&
        owner_->Model().Protected(index_.row()))
      return PhraseText(localisation::phProtectedPlace);
    return {};
  }

  QRect rect() const override {
    if (!isValid()) return {};
    const QRect cell = owner_->visualRect(index_);
    // visualRect() is relative to the viewport, so the corner is mapped to the screen.
    return QRect(owner_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
  }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    state.selectable = true;
    state.focusable = true;
    state.selected = owner_->selectionModel()->isSelected(index_);
    state.focused = owner_->hasFocus() && owner_->currentIndex() == index_;
    // A hidden row has an empty rectangle, which intersects nothing, so hidden and scrolled-out
    // cells are both reported as invisible.
    state.invisible = !owner_->viewport()->rect().intersects(owner_->visualRect(index_));
    // A cell without a check box gives an invalid QVariant. That differs from an unchecked box,
    // which is checkable but not checked.
    const QVariant check = index_.data(Qt::CheckStateRole);
    if (check.isValid()) {
      state.checkable = true;
      state.checked = check.toInt() == Qt::Checked;
    }
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Each case casts to its own base, since the three bases lie at different addresses and the
    // caller receives a bare void pointer.
    switch (type) {
      case QAccessible::TableCellInterface:
        return static_cast<QAccessibleTableCellInterface*>(this);
      case QAccessible::ActionInterface:
        return static_cast<QAccessibleActionInterface*>(this);
      default:
        return nullptr;
    }
  }

  bool isSelected() const override {
    return isValid() && owner_->selectionModel()->isSelected(index_);
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    QAccessibleInterface* table = this->table();
    // The headers are the table's first children, so the column number is also the header's child
    // index. With 4 columns, child(2) works out as row 2 / 4 - 1 = -1, the header row.
    QAccessibleInterface* header = table && isValid() ? table->child(index_.column()) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return index_.column(); }
  // A persistent index whose row was removed reports -1 here, as it does for the column.
  int rowIndex() const override { return index_.row(); }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

  QStringList actionNames() const override {
    // Whether a toggle is offered depends on the cell having a check state, the same test that
    // doAction() applies before it changes anything.
    if (isValid() && index_.data(Qt::CheckStateRole).isValid())
      return {toggleAction(), setFocusAction()};
    return {setFocusAction()};
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    if (action == toggleAction()) return {QStringLiteral("Space")};
    return {};
  }
  void doAction(const QString& action) override {
    if (!isValid()) return;
    if (action == toggleAction()) {
      const QVariant check = index_.data(Qt::CheckStateRole);
      if (!check.isValid()) return;
      // Through the model, as a click on the box goes.
      owner_->model()->setData(index_, check.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked,
                               Qt::CheckStateRole);
    } else if (action == setFocusAction()) {
      owner_->setFocus(Qt::OtherFocusReason);
      // Selects the whole row, so focusing a cell through the accessibility bus also changes the
      // list's selection.
      owner_->SelectRow(index_.row());
    }
  }

 private:
  QPersistentModelIndex index_;
};

// The root object of the results list, both a widget and a table. child() and indexOfChild()
// convert between cell positions and the flat child index; the table methods go through cellAt(),
// and so share one cache of leaves.
class ResultsAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit ResultsAccessible(ResultsView* view) : QAccessibleWidget(view, QAccessible::Table) {}
  ~ResultsAccessible() override { ForgetChildren(); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The base class does not know of the table interface added here, so this request is answered
    // first and the others are passed on.
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // The extra row is the header row: 10 files in 4 columns make 44 children, and an empty list
  // still has its 4 headers.
  int childCount() const override { return (rowCount() + 1) * columnCount(); }

  QAccessibleInterface* child(int index) const override {
    const int columns = columnCount();
    // This check also guards the division below: without columns childCount() is 0, so every index
    // is turned away before columns is used as a divisor.
    if (index < 0 || index >= childCount()) return nullptr;
    // With 4 columns, index 9 gives row 9 / 4 - 1 = 1 and column 9 % 4 = 1; indexOfChild() goes
    // back by (1 + 1) * 4 + 1 = 9. Both must change together.
    const int row = index / columns - 1;
    const int column = index % columns;
    if (row < 0) {
      // The headers are made all at once on the first request, so a header's place in the vector
      // equals its column. A model reset empties the vector.
      if (headers_.empty())
        for (int c = 0; c < columns; ++c)
          headers_.push_back(
              QAccessible::registerAccessibleInterface(new ColumnHeaderAccessible(View(), c)));
      return QAccessible::accessibleInterface(headers_[static_cast<std::size_t>(column)]);
    }
    // Looked up by a persistent index, which moves with its row: an
    // interface stays with its cell while rows above it come and go.
    const QModelIndex cell = View()->Model().index(row, column);
    const QPersistentModelIndex key(cell);
    if (const auto found = cells_.constFind(key); found != cells_.constEnd())
      return QAccessible::accessibleInterface(found.value());
    // Called only when a new leaf is about to be added, so lookups that hit the cache never pay
    // for a sweep.
    ForgetRemovedCells();
    auto* made = new ResultCellAccessible(View(), cell);
    cells_.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    // The cell of a removed row can still be held by a client; it has no position and must not be
    // given one.
    if (!child || !child->isValid()) return -1;
    if (const auto* header = dynamic_cast<const ColumnHeaderAccessible*>(child))
      return header->Column();
    if (const auto* cell = dynamic_cast<const ResultCellAccessible*>(child))
      return (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    // Finds cells only; a column header is never returned from here.
    const QModelIndex index = View()->indexAt(View()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = View()->currentIndex();
    return View()->hasFocus() && current.isValid() ? cellAt(current.row(), current.column())
                                                   : nullptr;
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    // Without the column check a bad column would slide into the next row: with 4 columns, row 0
    // and column 4 give index 8, which is row 1, column 0. Row -1 would give a header.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    return child((row + 1) * columnCount() + column);
  }
  int selectedCellCount() const override {
    return static_cast<int>(View()->selectionModel()->selectedIndexes().size());
  }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    for (const QModelIndex& index : View()->selectionModel()->selectedIndexes())
      if (QAccessibleInterface* cell = cellAt(index.row(), index.column())) cells.append(cell);
    return cells;
  }
  QString columnDescription(int column) const override {
    return View()->Model().headerData(column, Qt::Horizontal).toString();
  }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override {
    // selectedRows() counts a row only when it is selected across its columns, so this is not the
    // number of selected cells.
    return static_cast<int>(View()->selectionModel()->selectedRows().size());
  }
  int columnCount() const override { return View()->Model().columnCount(); }
  int rowCount() const override { return View()->Model().rowCount(); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    QList<int> rows;
    for (const QModelIndex& index : View()->selectionModel()->selectedRows())
      rows.append(index.row());
    return rows;
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override {
    return View()->selectionModel()->isRowSelected(row, QModelIndex());
  }
  // One row is selected at a time, as with the mouse; whole columns never are.
  bool selectRow(int row) override {
    if (row < 0 || row >= rowCount()) return false;
    View()->SelectRow(row);
    return true;
  }
  bool selectColumn(int) override { return false; }
  // False tells the client that the request was refused and the selection is unchanged.
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }

  // Called by the view, and only while assistive technology listens.
  void modelChange(QAccessibleTableModelChangeEvent* event) override {
    switch (event->modelChangeType()) {
      case QAccessibleTableModelChangeEvent::ModelReset:
        // Cells follow their rows by themselves; after a reset none is left.
        ForgetChildren();
        break;
      case QAccessibleTableModelChangeEvent::DataChanged:
        // One box changed (a click, Space, the toggle action): a screen
        // reader says "checked". The marking commands change many rows at
        // once and are not read out row by row.
        if (event->firstRow() == event->lastRow() && event->firstColumn() == 0 &&
            event->lastColumn() == 0)
          if (QAccessibleInterface* cell = cellAt(event->firstRow(), 0)) {
            QAccessible::State changed;
            // This marks which state changed, not its new value; the listener reads the new value
            // from the cell's state().
            changed.checked = true;
            QAccessibleStateChangeEvent notice(cell, changed);
            QAccessible::updateAccessibility(&notice);
          }
        break;
      // Inserted and removed rows need no work here: the persistent keys move along, and the
      // leaves of removed rows are swept later by ForgetRemovedCells().
      default:
        break;
    }
  }

 private:
  ResultsView* View() const { return static_cast<ResultsView*>(widget()); }

  void ForgetChildren() const {
    // The ids are deleted before the containers are cleared, since nothing else here remembers
    // them.
    for (const QAccessible::Id id : std::as_const(cells_))
      QAccessible::deleteAccessibleInterface(id);
    cells_.clear();
    for (const QAccessible::Id id : headers_) QAccessible::deleteAccessibleInterface(id);
    headers_.clear();
    forget_at_ = kFirstForget;
  }

  // The interfaces of cells whose rows are gone, once the cache has doubled
  // since the last look: amortised constant time per cell made.
  void ForgetRemovedCells() const {
    if (static_cast<std::size_t>(cells_.size()) < forget_at_) return;
    for (auto it = cells_.begin(); it != cells_.end();) {
      // A persistent index turns invalid when its row is removed, which marks the leaf as no
      // longer wanted.
      if (it.key().isValid()) {
        ++it;
        continue;
      }
      QAccessible::deleteAccessibleInterface(it.value());
      it = cells_.erase(it);
    }
    // A sweep that leaves 300 cells sets the next one at 600; one that leaves 40 sets it at 256,
    // not 80, so a small cache is not swept over and over.
    forget_at_ = std::max(kFirstForget, 2 * static_cast<std::size_t>(cells_.size()));
  }

  static constexpr std::size_t kFirstForget = 256;
  mutable QHash<QPersistentModelIndex, QAccessible::Id> cells_;
  mutable std::vector<QAccessible::Id> headers_;
  mutable std::size_t forget_at_ = kFirstForget;
};

QAccessibleInterface* AccessibleFactory(const QString& class_name, QObject* object) {
  // Qt calls a factory with the class name of the object and then, if nothing was made, with those
  // of its base classes. The name test picks the right step of that walk; null lets Qt go on
  // looking.
  if (class_name == QLatin1String(PlacesPanel::staticMetaObject.className()))
    if (auto* panel = qobject_cast<PlacesPanel*>(object)) return new PlacesAccessible(panel);
  if (class_name == QLatin1String(ResultsView::staticMetaObject.className()))
    if (auto* view = qobject_cast<ResultsView*>(object)) return new ResultsAccessible(view);
  return nullptr;
}

// The Menu key and Shift+F10 in the results list: the selected row's
// context menu, below the row, as a right click gives it.
class ListMenuKey final : public QObject {
 public:
  // The view is the parent of the filter and deletes it, so view_ stays valid as long as the
  // filter is in use.
  explicit ListMenuKey(ResultsView* view) : QObject(view), view_(view) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != view_ || !IsMenuRequest(event)) return false;
    std::string folder, name;
    if (view_->SelectedFile(folder, name)) {
      const QModelIndex row = view_->selectionModel()->selectedRows().value(0);
      // Scrolling comes before visualRect(), so that a selected row outside the viewport is
      // brought into view and the menu opens beside it.
      view_->scrollTo(row);
      const QRect cell = view_->visualRect(row);
      emit view_->ContextMenuRequested(
          folder, name,
          view_->viewport()->mapToGlobal(QPoint(cell.left() + cell.height(), cell.bottom())));
    }
    // The request is consumed even when no file is selected, so it goes no further than this
    // filter.
    return true;
  }

 private:
  static bool IsMenuRequest(QEvent* event) {
    if (event->type() == QEvent::ContextMenu)
      return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The modifiers must match exactly: Ctrl+Shift+F10 is not taken as a menu request.
    return key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
  }

  ResultsView* view_;
};

// Installed as the application object is made, before any widget of ours
// can be asked for its interface (Qt keeps the first one made for a widget).
void InstallAccessibleInterfaces() { QAccessible::installFactory(AccessibleFactory); }
Q_COREAPP_STARTUP_FUNCTION(InstallAccessibleInterfaces)

}  // namespace

void AddContextMenuKeys(ResultsView& view) { view.installEventFilter(new ListMenuKey(&view)); }

}  // namespace parvello::ui
