// The window as screen readers, keyboard users and robots on the
// accessibility bus see it: names and roles of the controls, the places
// panel's entries and their press action, the results list's cells and their
// check, the tab order and the keys, and names after a change of language.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "localisation/phrase_table.h"
#include "tests/ui/support/result_builder.h"
#include "tests/ui/support/window_fixture.h"
#include "ui/main_window.h"

using namespace parvello;
using parvello::testing::Find;
using parvello::testing::RunUntil;
using parvello::testing::WindowFixture;
using ui::MainWindow;

namespace {

// Qt caches the interface and owns it, so the tests hold plain pointers and never delete them.
// Asking twice for the same live object gives the same pointer.
QAccessibleInterface* Accessible(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// No interface gives an empty name. Where an empty name is also the expected one, the interface
// has to be checked first.
QString Name(QAccessibleInterface* iface) {
  return iface ? iface->text(QAccessible::Name) : QString();
}

// Takes every child in order, so a menu's separators appear as empty strings in the lists compared
// below. The parent must not be null.
QStringList Names(QAccessibleInterface* parent) {
  QStringList names;
  for (int i = 0; i < parent->childCount(); ++i) names << Name(parent->child(i));
  return names;
}

QStringList Actions(QAccessibleInterface* iface) {
  return iface && iface->actionInterface() ? iface->actionInterface()->actionNames()
                                           : QStringList();
}

// QVERIFY returns from this helper only. The failure is recorded, but the calling test goes on
// with its next line.
void Do(QAccessibleInterface* iface, const QString& action) {
  QVERIFY(iface && iface->actionInterface());
  iface->actionInterface()->doAction(action);
}

// Closes the next popup menu that opens (also one run by exec(), which
// blocks the caller) and keeps the texts of its items.
class TPopupCatcher {
 public:
  // A menu run by exec() spins an event loop of its own, in which this timer still fires although
  // the code that opened the menu is blocked. So the catcher has to exist before the menu is asked
  // for. Popups that are not a QMenu are passed over, and the timer stops after the first menu, so
  // one catcher serves one menu.
  TPopupCatcher() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* popup = QApplication::activePopupWidget();
      auto* menu = qobject_cast<QMenu*>(popup);
      if (!menu) return;
      name = menu->objectName();
      for (QAction* action : menu->actions())
        if (!action->isSeparator()) items << action->text();
      menu->close();
      timer_.stop();
    });
    timer_.start();
  }
  // Stays empty until a menu was caught, which is what the test waits for. The menu must have an
  // object name for that to work.
  QString name;
  QStringList items;

 private:
  QTimer timer_;
};

}  // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each. A test
// calls Open() for a window built on the fixture, and Fill() when it needs results. It then finds
// controls by object name, works them by keys, mouse or accessible actions, and compares what the
// accessible interfaces say with what the widgets and the window hold.
class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  // The phrases belong to the process and not to the fixture, so a language loaded by one test
  // would still be in force in the next without this reset.
  void init() {
    localisation::Translator().RestoreDefaultPhrases();
    fixture = std::make_unique<WindowFixture>();
  }
  // Also runs after a test that failed halfway, when a menu may still be open. The window goes
  // before the fixture whose environment it was built from.
  void cleanup() {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    form.reset();
    fixture.reset();
  }

  void controlsAreNamedByTheirCaptions() {
    Open();
    struct Case {
      QWidget* widget;
      QAccessible::Role role;
      QString name;
    };
    // The places panel has no name of its own, as its entries carry the texts. The status line's
    // name is its text, which is empty at the start.
    const Case cases[] = {
        {Find<QPushButton>(*form, "start_button"), QAccessible::Button, "Start search"},
        {Find<QPushButton>(*form, "delete_button"), QAccessible::Button, "Delete files"},
        {Find<QPushButton>(*form, "save_button"), QAccessible::Button, "Save to list"},
        {Find<QLineEdit>(*form, "mask_edit"), QAccessible::EditableText, "File Mask:"},
        {Find<ui::ResultsView>(*form, "results_view"), QAccessible::Table,
         "Files with the same content"},
        {Find<ui::PlacesPanel>(*form, "places_panel"), QAccessible::List, QString()},
        {Find<QLabel>(*form, "status_line"), QAccessible::StaticText, QString()},
    };
    for (const Case& c : cases) {
      QAccessibleInterface* iface = Accessible(c.widget);
      // Must come before the names are compared: for a widget without an interface Name() is empty
      // too, and would match the last two rows.
      QVERIFY2(iface, qPrintable(c.widget->objectName()));
      QCOMPARE(iface->role(), c.role);
      QCOMPARE(Name(iface), c.name);
    }

    // The status line: its text as it is (an '&' of a path included) under
    // a description that does not change.
    QAccessibleInterface* status = Accessible(Find<QLabel>(*form, "status_line"));
    QCOMPARE(status->text(QAccessible::Description), QStringLiteral("status line"));
    for (const QString& text :
         {QStringLiteral(" /home/me/R&D/"), QStringLiteral(" Operation aborted!")}) {
      ui::MainWindowTestAccess::SetStatus(*form, text);
      QCOMPARE(Name(status), text);
      QCOMPARE(status->text(QAccessible::Description), QStringLiteral("status line"));
    }

    // The mask field is named through its label.
    QCOMPARE(Find<QLabel>(*form, "mask_label")->buddy(), Find<QLineEdit>(*form, "mask_edit"));
  }

  // Open() is not called, so no main window is alive here: the roles of the two widgets must not
  // depend on one.
  void ourWidgetsAreDescribedWithoutTheWindow() {
    ui::PlacesPanel panel;
    ui::ResultsView list;
    QCOMPARE(Accessible(&panel)->role(), QAccessible::List);
    QCOMPARE(Accessible(&list)->role(), QAccessible::Table);
    QVERIFY(Accessible(&list)->tableInterface());
  }

  void everyMenuItemIsNamedByItsCaption() {
    Open();
    QAccessibleInterface* bar = Accessible(form->menuBar());
    QCOMPARE(Names(bar), (QStringList{"File", "Parameters", "Operations", "Mark", "View", "Help"}));
    // Every item shown, in every menu and submenu, is named by its caption
    // without the mnemonic marks.
    int items = 0;
    // A std::function, because the lambda calls itself for submenus. A QCOMPARE that fails inside
    // leaves only the current call of walk; the test goes on and ends as failed.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
      QAccessibleInterface* iface = Accessible(menu);
      // Separators and hidden actions count as children too. That keeps child i and action i in
      // step, and is why the skipping below comes only after this check.
      QCOMPARE(iface->childCount(), static_cast<int>(menu->actions().size()));
      for (int i = 0; i < iface->childCount(); ++i) {
        QAction* action = menu->actions().at(i);
        if (action->isSeparator() || !action->isVisible()) continue;
        QAccessibleInterface* item = iface->child(i);
        QCOMPARE(item->role(), QAccessible::MenuItem);
        QVERIFY(!Name(item).isEmpty());
        // The pattern removes an '&' that no other '&' follows. "&File" becomes "File", and of a
        // doubled "&&" one is left, as the user sees it.
        QCOMPARE(Name(item), QString(action->text()).remove(QRegularExpression("&(?!&)")));
        ++items;
        if (action->menu()) walk(action->menu());
      }
    };
    for (QAction* top : form->menuBar()->actions()) walk(top->menu());
    // This menu hangs on no menu bar entry, so the walk above does not reach it.
    walk(Find<QMenu>(*form, "place_menu"));
    // 37 items, separators not counted. The 8 is the mark menu and the last 4 the place menu, both
    // listed below. An item added to or taken from a menu changes this sum.
    QCOMPARE(items, 3 + 4 + 6 + 1 + 6 + 8 + 1 + 4 + 4);

    // Spot checks of captions and short-cuts as the user reads them.
    QAccessibleInterface* mark = Accessible(Find<QMenu>(*form, "mark_menu"));
    QCOMPARE(Names(mark),
             (QStringList{"Select all files", "Unselect all files", "Invert selection",
                          "Select duplicates only", "Select duplicates with the same name",
                          QString(), "Select all but the newest", "Select all but the oldest",
                          "Select all but the one with the shortest path"}));
    QCOMPARE(
        mark->child(0)->text(QAccessible::Accelerator),
        Find<QAction>(*form, "mark_all_action")->shortcut().toString(QKeySequence::NativeText));
    QCOMPARE(Names(Accessible(Find<QMenu>(*form, "place_menu"))),
             (QStringList{"Remove from the list", "Change directory...",
                          "Exclude a folder inside...", QString(), "Protect files in this place"}));
  }

  void placesPanelEntriesFollowAddingAndRemoving() {
    Open();
    QAccessibleInterface* panel = Accessible(Find<ui::PlacesPanel>(*form, "places_panel"));
    QCOMPARE(Names(panel), (QStringList{"Add new place for search in.."}));
    QAccessibleInterface* add = panel->child(0);
    QCOMPARE(add->role(), QAccessible::ListItem);
    QVERIFY(Actions(add).contains(QAccessibleActionInterface::pressAction()));
    QCOMPARE(panel->indexOfChild(add), 0);

    // Pressing the add entry adds a place, as a left click does (once the
    // call has returned: the folder picker is modal).
    fixture->picks = {"/data/one/", "/data/two/"};
    for (int n = 1; n <= 2; ++n) {
      // The add entry is always the last child and moves down with each new place, so it is looked
      // up again in each round.
      Do(panel->child(panel->childCount() - 1), QAccessibleActionInterface::pressAction());
      // Straight after the action the picker has not been called for this round: in round 2 the
      // count is still 1. RunUntil then lets the event loop run until it is 2. A picker run inside
      // the action would keep the caller on the bus waiting.
      QCOMPARE(fixture->browse_calls.size(), static_cast<std::size_t>(n - 1));
      QVERIFY(
          RunUntil([&] { return fixture->browse_calls.size() == static_cast<std::size_t>(n); }));
    }
    QCOMPARE(fixture->browse_calls.at(0).title, MainWindow::Caption());
    QCOMPARE(Names(panel),
             (QStringList{"/data/one/", "/data/two/", "Add new place for search in.."}));
    QCOMPARE(panel->childCount(), Find<ui::PlacesPanel>(*form, "places_panel")->Count());

    // Each entry lies inside the panel, where a click on it lands.
    for (int i = 0; i < panel->childCount(); ++i) {
      const QRect rect = panel->child(i)->rect();
      QVERIFY(panel->rect().contains(rect));
      // Accessible rectangles are in screen coordinates, while PlaceAt wants a point in the
      // viewport. The panel's own hit test and the accessible childAt() must both arrive at entry
      // i.
      const QPoint inside =
          Find<ui::PlacesPanel>(*form, "places_panel")->viewport()->mapFromGlobal(rect.center());
      QCOMPARE(Find<ui::PlacesPanel>(*form, "places_panel")
                   ->IndexOf(Find<ui::PlacesPanel>(*form, "places_panel")->PlaceAt(inside)),
               i);
      QCOMPARE(panel->childAt(rect.center().x(), rect.center().y()), panel->child(i));
    }

    // Pressing a place opens its menu, which then acts on it.
    QAccessibleInterface* two = panel->child(1);
    Do(panel->child(0), QAccessibleActionInterface::pressAction());
    QVERIFY(RunUntil([&] { return Find<QMenu>(*form, "place_menu")->isVisible(); }));
    // The place is noted when the menu opens and outlasts the menu's closing. That is why the test
    // can close the menu first and trigger the action afterwards, and still reach the right place.
    QCOMPARE(ui::MainWindowTestAccess::ClickedPlace(*form),
             Find<ui::PlacesPanel>(*form, "places_panel")->At(0));
    Find<QMenu>(*form, "place_menu")->close();
    Find<QAction>(*form, "remove_place_action")->trigger();
    QCOMPARE(Names(panel), (QStringList{"/data/two/", "Add new place for search in.."}));
    // An entry's interface stays with its entry.
    QCOMPARE(panel->indexOfChild(two), 0);
    QCOMPARE(Name(two), QStringLiteral("/data/two/"));
    // The same pointer, not just an equal name: a reader that kept the interface goes on with the
    // entry, now at 0 instead of 1.
    QCOMPARE(panel->child(0), two);

    fixture->picks = {"/data/three/"};
    Do(two, QAccessibleActionInterface::pressAction());
    QVERIFY(RunUntil([&] { return Find<QMenu>(*form, "place_menu")->isVisible(); }));
    Find<QMenu>(*form, "place_menu")->close();
    Find<QAction>(*form, "change_place_action")->trigger();
    QCOMPARE(Name(two), QStringLiteral("/data/three/"));

    // Removing the last place leaves the add entry alone.
    Do(two, QAccessibleActionInterface::pressAction());
    QVERIFY(RunUntil([&] { return Find<QMenu>(*form, "place_menu")->isVisible(); }));
    Find<QMenu>(*form, "place_menu")->close();
    Find<QAction>(*form, "remove_place_action")->trigger();
    QCOMPARE(Names(panel), (QStringList{"Add new place for search in.."}));
  }

  void tabMovesThroughTheControlsInOrder() {
    Open();
    Fill();
    // Delete files and Move to trash take the focus while enabled: with a file marked.
    Find<ui::ResultsView>(*form, "results_view")->Model().SetChecked(1, true);
    Find<QLineEdit>(*form, "mask_edit")->setFocus();
    QVERIFY(RunUntil([&] { return Find<QLineEdit>(*form, "mask_edit")->hasFocus(); }));
    const QList<QWidget*> order = {
        Find<QPushButton>(*form, "start_button"),     Find<ui::PlacesPanel>(*form, "places_panel"),
        Find<ui::ResultsView>(*form, "results_view"), Find<QPushButton>(*form, "delete_button"),
        Find<QPushButton>(*form, "trash_button"),     Find<QPushButton>(*form, "save_button")};
    for (QWidget* next : order) {
      // The key goes to whichever widget has the focus, so each step starts where the one before
      // ended, and a wrong stop shows at once.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    // The focus is on the last of the six by now, so the way back begins at index 4 and ends on
    // the start button.
    for (int i = static_cast<int>(order.size()) - 2; i >= 0; --i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(QApplication::focusWidget(), order.at(i));
    }
    // A click on the panel leaves the focus, and so the focus frame, where it was.
    QTest::mouseClick(Find<ui::PlacesPanel>(*form, "places_panel")->viewport(), Qt::RightButton, {},
                      Find<ui::PlacesPanel>(*form, "places_panel")->PlaceRect(0).center());
    QCOMPARE(QApplication::focusWidget(), order.at(0));
  }

  void arrowsAndEnterWorkThePlacesPanel() {
    Open();
    fixture->picks = {"/a/", "/b/"};
    Find<QAction>(*form, "add_place_action")->trigger();
    Find<QAction>(*form, "add_place_action")->trigger();
    ui::PlacesPanel& panel = *Find<ui::PlacesPanel>(*form, "places_panel");
    panel.setFocus();
    QVERIFY(RunUntil([&] { return panel.hasFocus(); }));
    QCOMPARE(panel.CurrentIndex(), 0);
    QAccessibleInterface* iface = Accessible(&panel);
    QCOMPARE(Name(iface->focusChild()), QStringLiteral("/a/"));
    QVERIFY(iface->child(0)->state().focused);

    struct Step {
      Qt::Key key;
      int current;
    };
    // Three entries, 0 to 2, the last being the add entry. The keys do not wrap: Down on 2 stays
    // on 2, and Up on 0 stays on 0. After every key the accessible focus has to name the same
    // entry as CurrentIndex().
    for (const Step step :
         {Step{Qt::Key_Down, 1}, Step{Qt::Key_Down, 2}, Step{Qt::Key_Down, 2}, Step{Qt::Key_Up, 1},
          Step{Qt::Key_Home, 0}, Step{Qt::Key_Up, 0}, Step{Qt::Key_End, 2}}) {
      QTest::keyClick(&panel, step.key);
      QCOMPARE(panel.CurrentIndex(), step.current);
      QCOMPARE(iface->focusChild(), iface->child(step.current));
    }

    // Enter on the add entry adds a place, which becomes the current entry.
    fixture->picks = {"/c/"};
    QTest::keyClick(&panel, Qt::Key_Return);
    // Checked without waiting: unlike the press action on the bus, Enter has added the place by
    // the time the key click returns.
    QCOMPARE(form->Places(), (std::vector<std::string>{"/a/", "/b/", "/c/"}));
    // The new place takes index 2, where the add entry stood, and the add entry moves to 3.
    QCOMPARE(panel.CurrentIndex(), 2);

    // Enter on a place opens its menu; the keys choose in it.
    QTest::keyClick(&panel, Qt::Key_Up);
    QTest::keyClick(&panel, Qt::Key_Return);
    QVERIFY(Find<QMenu>(*form, "place_menu")->isVisible());
    // Up went from 2 to 1, so the menu belongs to /b/.
    QCOMPARE(ui::MainWindowTestAccess::ClickedPlace(*form), panel.At(1));
    // The menu opens with no item chosen, so one Down reaches the first.
    QTest::keyClick(Find<QMenu>(*form, "place_menu"), Qt::Key_Down);
    QCOMPARE(Find<QMenu>(*form, "place_menu")->activeAction(),
             Find<QAction>(*form, "remove_place_action"));
    QTest::keyClick(Find<QMenu>(*form, "place_menu"), Qt::Key_Return);
    QCOMPARE(form->Places(), (std::vector<std::string>{"/a/", "/c/"}));
    // The entry below the removed one is current now.
    QCOMPARE(Name(iface->focusChild()), QStringLiteral("/c/"));

    // A click makes the entry under the pointer current.
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.PlaceRect(0).center());
    QVERIFY(Find<QMenu>(*form, "place_menu")->isVisible());
    Find<QMenu>(*form, "place_menu")->close();
    QCOMPARE(panel.CurrentIndex(), 0);
  }

  void resultsListShowsCellsAndTheirChecks() {
    Open();
    Fill();
    QAccessibleInterface* list = Accessible(Find<ui::ResultsView>(*form, "results_view"));
    QAccessibleTableInterface* table = list->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->columnCount(), 5);
    // The header row counts as children ahead of the four rows. Cell (row, column) is therefore
    // child (row + 1) * 5 + column; cell (2, 3), for instance, is child 18.
    QCOMPARE(list->childCount(), 5 * 5);
    QStringList headers;
    for (int column = 0; column < 5; ++column) {
      headers << Name(list->child(column));
      QCOMPARE(list->child(column)->role(), QAccessible::ColumnHeader);
    }
    QCOMPARE(headers,
             (QStringList{"Name", "Date of last modification", "Size", "CRC", "Location"}));

    const ui::ResultsModel& model = Find<ui::ResultsView>(*form, "results_view")->Model();
    for (int row = 0; row < 4; ++row) {
      // In the order of the columns, taken from the model, so the cells are held to the very texts
      // the list shows.
      const QStringList expected = {
          QString::fromStdString(model.FileName(row)), QString::fromStdString(model.DateText(row)),
          QString::fromStdString(model.SizeText(row)), QString::fromStdString(model.CrcText(row)),
          QString::fromStdString(model.Folder(row))};
      for (int column = 0; column < 5; ++column) {
        QAccessibleInterface* cell = table->cellAt(row, column);
        QCOMPARE(cell->role(), QAccessible::Cell);
        QCOMPARE(Name(cell), expected.at(column));
        QCOMPARE(cell->tableCellInterface()->rowIndex(), row);
        QCOMPARE(cell->tableCellInterface()->columnIndex(), column);
        QCOMPARE(list->indexOfChild(cell), (row + 1) * 5 + column);
        // Only the first column carries the check box, so only its cells are checkable and offer
        // the toggle action.
        QCOMPARE(cell->state().checkable, column == 0);
        QCOMPARE(Actions(cell).contains(QAccessibleActionInterface::toggleAction()), column == 0);
      }
    }
    QCOMPARE(Name(table->cellAt(0, 0)), QStringLiteral("a1.txt"));
    QCOMPARE(Name(table->cellAt(0, 0)->tableCellInterface()->columnHeaderCells().value(0)),
             QStringLiteral("Name"));
    // Rows run from 0 to 3. A row past the end gives no cell.
    QVERIFY(!table->cellAt(4, 0));

    // A cell's interface stays with its file while rows above it go; once
    // its row is gone it is no longer valid.
    QAccessibleInterface* b1 = table->cellAt(2, 0);
    // Both are fetched before the removal, so that they are interfaces handed out earlier, as a
    // client on the bus would hold them.
    QAccessibleInterface* a1 = table->cellAt(0, 0);
    QVERIFY(Find<ui::ResultsView>(*form, "results_view")->Model().RemoveRows({0}));
    // The interface object outlives its row and can still be asked whether it is valid.
    QVERIFY(!a1->isValid());
    QCOMPARE(b1->tableCellInterface()->rowIndex(), 1);
    QCOMPARE(Name(b1), QStringLiteral("b1.txt"));
    QCOMPARE(Name(table->cellAt(0, 0)), QStringLiteral("a2.txt"));
    QCOMPARE(table->cellAt(1, 0), b1);
    QCOMPARE(Name(table->cellAt(2, 0)), QStringLiteral("b2.txt"));
    QVERIFY(!table->cellAt(3, 0));
    Find<ui::ResultsView>(*form, "results_view")->Model().Clear();
    QVERIFY(!b1->isValid());
    // An empty list still has its five column headers.
    QCOMPARE(list->childCount(), 5);
  }

  void checksChangedByTheBusOrBySpaceReachTheCommands() {
    Open();
    Fill();
    QAccessibleTableInterface* table =
        Accessible(Find<ui::ResultsView>(*form, "results_view"))->tableInterface();

    // The toggle action goes through the model as a click does.
    Do(table->cellAt(1, 0), QAccessibleActionInterface::toggleAction());
    QCOMPARE(CheckedPaths(), (std::vector<std::string>{paths[1]}));
    QVERIFY(table->cellAt(1, 0)->state().checked);
    Do(table->cellAt(3, 0), QAccessibleActionInterface::toggleAction());
    QCOMPARE(CheckedPaths(), (std::vector<std::string>{paths[1], paths[3]}));
    Do(table->cellAt(1, 0), QAccessibleActionInterface::toggleAction());
    QCOMPARE(CheckedPaths(), (std::vector<std::string>{paths[3]}));
    QVERIFY(!table->cellAt(1, 0)->state().checked);

    // Selecting through the bus gives the row the file commands act on.
    Do(table->cellAt(2, 3), QAccessibleActionInterface::setFocusAction());
    std::string folder, name;
    QVERIFY(Find<ui::ResultsView>(*form, "results_view")->SelectedFile(folder, name));
    QCOMPARE(folder + name, paths[2]);
    // Besides testing the selection, this puts the current row at 0, from which the arrow keys
    // below start.
    QVERIFY(table->selectRow(0));
    QVERIFY(Find<ui::ResultsView>(*form, "results_view")->SelectedFile(folder, name));
    QCOMPARE(folder + name, paths[0]);
    QCOMPARE(table->selectedRows(), (QList<int>{0}));

    // Space on the focused row, moved there with the arrows.
    Find<ui::ResultsView>(*form, "results_view")->setFocus();
    QVERIFY(RunUntil([&] { return Find<ui::ResultsView>(*form, "results_view")->hasFocus(); }));
    QTest::keyClick(Find<ui::ResultsView>(*form, "results_view"), Qt::Key_Space);
    QTest::keyClick(Find<ui::ResultsView>(*form, "results_view"), Qt::Key_Down);
    QTest::keyClick(Find<ui::ResultsView>(*form, "results_view"), Qt::Key_Down);
    QTest::keyClick(Find<ui::ResultsView>(*form, "results_view"), Qt::Key_Space);
    // Row 0 and, two steps down, row 2 were checked now; row 3 was still checked from above. The
    // paths come in row order, not in the order of checking.
    QCOMPARE(CheckedPaths(), (std::vector<std::string>{paths[0], paths[2], paths[3]}));
    QTest::keyClick(Find<ui::ResultsView>(*form, "results_view"), Qt::Key_Down);
    QTest::keyClick(Find<ui::ResultsView>(*form, "results_view"), Qt::Key_Space);
    // One more Down leads to row 3, where Space takes the check away again.
    QCOMPARE(CheckedPaths(), (std::vector<std::string>{paths[0], paths[2]}));
    QVERIFY(!table->cellAt(3, 0)->state().checked);
    QCOMPARE(Accessible(Find<ui::ResultsView>(*form, "results_view"))->focusChild(),
             table->cellAt(3, 0));
    std::vector<std::string> group;
    // Rows 0 and 2 are checked, one in each group, so each group still has a file unmarked.
    // Checking row 1 completes the first group, a1 and a2.
    QVERIFY(!Find<ui::ResultsView>(*form, "results_view")->FirstFullyMarkedGroup(group));
    Do(table->cellAt(1, 0), QAccessibleActionInterface::toggleAction());
    QVERIFY(Find<ui::ResultsView>(*form, "results_view")->FirstFullyMarkedGroup(group));
    QCOMPARE(group, (std::vector<std::string>{paths[0], paths[1]}));
  }

  void menusAndContextMenusAreReachableFromTheKeyboard() {
    Open();
    Fill();

    // F10 opens the first menu; the arrows move from menu to menu, with the
    // first item of each ready; Enter runs it.
    Find<ui::ResultsView>(*form, "results_view")->setFocus();
    QVERIFY(RunUntil([&] { return Find<ui::ResultsView>(*form, "results_view")->hasFocus(); }));
    QTest::keyClick(Find<ui::ResultsView>(*form, "results_view"), Qt::Key_F10);
    QVERIFY(RunUntil([&] { return Find<QMenu>(*form, "file_menu")->isVisible(); }));
    struct Step {
      Qt::Key key;
      QMenu* shown;
    };
    // Left from the first menu wraps round to the last, so the way to the mark menu leads
    // backwards through help and view.
    for (const Step step : {Step{Qt::Key_Right, Find<QMenu>(*form, "options_menu")},
                            Step{Qt::Key_Left, Find<QMenu>(*form, "file_menu")},
                            Step{Qt::Key_Left, Find<QMenu>(*form, "help_menu")},
                            Step{Qt::Key_Left, Find<QMenu>(*form, "view_menu")},
                            Step{Qt::Key_Left, Find<QMenu>(*form, "mark_menu")}}) {
      // An open menu takes the keyboard, so the key is sent to the active popup and not to the
      // window. The popup changes with each step and is asked for anew.
      QTest::keyClick(QApplication::activePopupWidget(), step.key);
      QVERIFY(RunUntil([&] { return step.shown->isVisible(); }));
    }
    QCOMPARE(Find<QMenu>(*form, "mark_menu")->activeAction(),
             Find<QAction>(*form, "mark_all_action"));
    QTest::keyClick(Find<QMenu>(*form, "mark_menu"), Qt::Key_Return);
    QCOMPARE(CheckedPaths(), paths);
    QVERIFY(!QApplication::activePopupWidget());

    // The Menu key (which the platform turns into a context-menu request
    // from the keyboard) and Shift+F10 give the selected row's context menu.
    Find<ui::ResultsView>(*form, "results_view")->SelectRow(2);
    for (const bool menu_key : {true, false}) {
      // A new one in each round, started before the request, because opening the context menu may
      // block until the catcher closes it. Its name starts empty again, so the second way cannot
      // pass on the menu of the first.
      TPopupCatcher catcher;
      if (menu_key) {
        // Sent by hand, because a simulated press of the Menu key does not pass through the
        // platform that would make this event of it.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(Find<ui::ResultsView>(*form, "results_view"), &request);
      } else {
        QTest::keyClick(Find<ui::ResultsView>(*form, "results_view"), Qt::Key_F10,
                        Qt::ShiftModifier);
      }
      QVERIFY(RunUntil([&] { return !catcher.name.isEmpty(); }, 5000));
      QCOMPARE(catcher.name, QStringLiteral("file_context_menu"));
      QCOMPARE(catcher.items,
               (QStringList{"Open", "Open containing folder", "Copy path", "Properties"}));
    }
  }

  void namesFollowAChangeOfLanguage() {
    // Written before Open(), so that the window finds the language when it is built. The caption
    // of phrase 51 has a mnemonic mark, which must not show up in the button's name.
    fixture->tree.Write("program/Italiano.lng",
                        "50=Maschera file:\r\n51=&Avvia ricerca\r\n52=Aggiungi un percorso..\r\n"
                        "53=File con lo stesso contenuto\r\n54=Salva nell'elenco\r\n"
                        "55=Elimina file\r\n56=Rimuovi dall'elenco\r\n59=Archivio\r\n"
                        "60=Propriet\xC3\xA0..\r\n87=Nome\r\n");
    Open();
    Fill();
    // Asks for every interface and text anew on each call, so the same list can be compared before
    // the change, after it and after the way back. The order is that of the english list below.
    const auto names = [this] {
      QAccessibleInterface* panel = Accessible(Find<ui::PlacesPanel>(*form, "places_panel"));
      return QStringList{Name(Accessible(Find<QLineEdit>(*form, "mask_edit"))),
                         Name(Accessible(Find<QPushButton>(*form, "start_button"))),
                         Name(panel->child(panel->childCount() - 1)),
                         Name(Accessible(Find<ui::ResultsView>(*form, "results_view"))),
                         Name(Accessible(Find<QPushButton>(*form, "save_button"))),
                         Name(Accessible(Find<QPushButton>(*form, "delete_button"))),
                         Name(Accessible(Find<QMenu>(*form, "place_menu"))->child(0)),
                         Name(Accessible(form->menuBar())->child(0)),
                         Name(Accessible(Find<QMenu>(*form, "file_menu"))->child(0)),
                         Name(Accessible(Find<ui::ResultsView>(*form, "results_view"))
                                  ->tableInterface()
                                  ->cellAt(0, 0)
                                  ->tableCellInterface()
                                  ->columnHeaderCells()
                                  .value(0))};
    };
    const QStringList english = {"File Mask:",
                                 "Start search",
                                 "Add new place for search in..",
                                 "Files with the same content",
                                 "Save to list",
                                 "Delete files",
                                 "Remove from the list",
                                 "File",
                                 "Properties..",
                                 "Name"};
    QCOMPARE(names(), english);
    // Entry 1 is the language written above. The names are read only after
    // DeliverLanguageChange(), here and on the way back to English.
    Find<QMenu>(*form, "languages_menu")->actions().at(1)->trigger();
    testing::DeliverLanguageChange();
    QCOMPARE(names(),
             (QStringList{"Maschera file:", "Avvia ricerca", "Aggiungi un percorso..",
                          "File con lo stesso contenuto", "Salva nell'elenco", "Elimina file",
                          "Rimuovi dall'elenco", "Archivio", "Propriet\u00E0..", "Nome"}));
    // The description does not change with the language, so a client can find the status line by
    // it whatever its text is.
    QCOMPARE(Accessible(Find<QLabel>(*form, "status_line"))->text(QAccessible::Description),
             QStringLiteral("status line"));
    Find<QAction>(*form, "english_action")->trigger();
    testing::DeliverLanguageChange();
    QCOMPARE(names(), english);
  }

 private:
  // Call it after the fixture holds all that the window should find at its start, such as language
  // files or picks for later. The focus tests need the window to be active, hence the wait. A
  // failure of it ends only Open(), not the test.
  void Open() {
    form = std::make_unique<MainWindow>(fixture->Environment());
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
  }

  // Two groups of two real files: a1, a2 (lime) and b1, b2 (yellow).
  void Fill() {
    // Needs an open window, as the rows go straight into its model without a search. paths[i] is
    // the file in row i, which the tests rely on when they compare checked or selected rows.
    paths.clear();
    testing::ResultBuilder builder;
    const char* names[] = {"a1.txt", "a2.txt", "b1.txt", "b2.txt"};
    for (int i = 0; i < 4; ++i) {
      const std::string folder = fixture->tree.MakeFolder(i % 2 ? "files/two" : "files/one");
      paths.push_back(
          fixture->tree.Write(std::string(i % 2 ? "files/two/" : "files/one/") + names[i],
                              i < 2 ? "same a" : "same b"));
      // Rows 0 and 2 each begin a group, and the two files of a group lie in different folders: a1
      // and b1 in one, a2 and b2 in two.
      if (i % 2 == 0) builder.Group();
      engine::FileRecord& file = builder.Add(folder, names[i]);
      // The length of "same a" and of "same b", so the records agree with the files on disk. The
      // dates differ by a second each, and the CRC is 0x1234 for the first group and 0x1235 for
      // the second.
      file.size = 6;
      file.modified = {1'700'000'000 + i, 0};
      file.crc = 0x1234u + static_cast<uint32_t>(i / 2);
    }
    Find<ui::ResultsView>(*form, "results_view")->Model().SetRows(builder.Result());
  }

  std::vector<std::string> CheckedPaths() const {
    std::vector<std::string> checked, details;
    // Fills both lists; the details are not needed here. The paths come in the order of the rows.
    Find<ui::ResultsView>(*form, "results_view")->MarkedFiles(checked, details, false);
    return checked;
  }

  std::unique_ptr<WindowFixture> fixture;
  // Declared after fixture, so that it is destroyed before it even when cleanup() did not reset
  // it.
  std::unique_ptr<MainWindow> form;
  std::vector<std::string> paths;
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
