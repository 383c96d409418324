// Everyone can use the window: every control a user can reach has a name a screen reader
// reads (its caption or its label), every such label is its control's buddy, and the
// focus goes through each page in reading order.
#include <QAccessible>
#include <functional>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "device/protocol/setting_table.h"
#include "dialog/translate.h"
#include "dialog/digit_edit.h"
#include "dialog/value_edit.h"
#include "harness.h"
#include "pages/button_mapping_page.h"
#include "pages/fixed_cpi_dialog.h"
#include "pages/key_capture_dialog.h"
#include "pages/settings_page.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace accessibility_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

QString Describe(const QWidget* widget) {
    return QStringLiteral("%1 (id %2)")
        .arg(QString::fromLatin1(widget->metaObject()->className()))
        .arg(widget->property("controlId").toInt());
}

// The controls of `host` (not of pages inside it) that the keyboard reaches.
QList<QWidget*> Reachable(QWidget* host) {
    QList<QWidget*> reachable;
    for (QWidget* child : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if ((child->focusPolicy() & Qt::TabFocus) != 0 && !child->isHidden() &&
            child->property("controlId").isValid()) {
            reachable << child;
        }
    }
    return reachable;
}

// What is wrong with `host` for a user of the keyboard and a screen reader, or nothing.
QStringList Problems(QWidget* host) {
    QStringList problems;
    const QList<QWidget*> reachable = Reachable(host);
    QList<QWidget*> labelled;
    for (const QLabel* label : host->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->buddy() != nullptr) {
            labelled << label->buddy();
            if (label->buddy()->accessibleName().isEmpty()) {
                problems << Describe(label->buddy()) + QStringLiteral(" is the buddy of a label but has no name");
            }
        }
    }
    QStringList labelledNames;
    for (const QWidget* control : labelled) {
        labelledNames << control->accessibleName();
    }
    for (QWidget* control : reachable) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        if (face == nullptr || face->text(QAccessible::Name).trimmed().isEmpty()) {
            problems << Describe(control) + QStringLiteral(" has no name");
        }
        // A value edit shares the label of the slider it goes with.
        const bool captioned = control->inherits("QAbstractButton");
        const bool paired = !control->accessibleName().isEmpty() && labelledNames.contains(control->accessibleName());
        if (!captioned && !labelled.contains(control) && !paired) {
            problems << Describe(control) + QStringLiteral(" is no label's buddy");
        }
    }
    // Reading order: rows from the top, a row from the left.
    QList<QWidget*> chain;
    if (!reachable.isEmpty()) {
        QWidget* first = reachable.first();
        for (QWidget* w = first;;) {
            if (reachable.contains(w) && !chain.contains(w)) {
                chain << w;
            }
            w = w->nextInFocusChain();
            if (w == first) {
                break;
            }
        }
        // Two controls that overlap from top to bottom stand in one row.
        const auto before = [](const QWidget* a, const QWidget* b) {
            const QRect faceA = a->geometry();
            const QRect faceB = b->geometry();
            if (faceA.bottom() < faceB.top() || faceB.bottom() < faceA.top()) {
                return faceA.top() < faceB.top();
            }
            return faceA.left() < faceB.left();
        };
        // The chain is a circle: it reads in order from its earliest control.
        const auto earliest = std::min_element(chain.begin(), chain.end(), before);
        std::rotate(chain.begin(), earliest, chain.end());
        for (int i = 1; i < chain.size(); ++i) {
            if (before(chain[i], chain[i - 1])) {
                problems << Describe(chain[i]) + QStringLiteral(" gets the focus after ") + Describe(chain[i - 1]) +
                                QStringLiteral(", though it comes first");
            }
        }
    }
    return problems;
}

// What a user sees of a page and what the window would write: its records, its labels,
// which controls are on, and APPLY.
struct Seen {
    SettingsRecord wanted;
    QStringList shown;
    bool apply = false;
};

Seen Look(Harness& harness, QWidget* page) {
    Seen seen{harness.Wanted(), {}, harness.Window().Control(MainWindow::kApplyId)->isEnabled()};
    for (const QWidget* child : page->findChildren<QWidget*>()) {
        if (child->window() != page->window()) {
            continue;  // a list's popup, made when it is first asked for
        }
        const auto* label = qobject_cast<const QLabel*>(child);
        const auto* box = qobject_cast<const QAbstractButton*>(child);
        seen.shown << QStringLiteral("%1 %2 %3 %4")
                          .arg(child->property("controlId").toInt())
                          .arg(label != nullptr ? label->text() : QString())
                          .arg(box != nullptr && box->isChecked())
                          .arg(child->isEnabled());
    }
    return seen;
}

QString Differences(const Seen& mouse, const Seen& reader) {
    QStringList differences;
    if (SettingsDiffer(mouse.wanted, reader.wanted)) {
        differences << QStringLiteral("the settings to write differ");
    }
    if (mouse.apply != reader.apply) {
        differences << QStringLiteral("APPLY is %1").arg(reader.apply ? "on" : "off");
    }
    for (qsizetype i = 0; i < mouse.shown.size() && i < reader.shown.size(); ++i) {
        if (mouse.shown[i] != reader.shown[i]) {
            differences << QStringLiteral("shows \"%1\" for \"%2\"").arg(reader.shown[i], mouse.shown[i]);
        }
    }
    return differences.join(QStringLiteral("; "));
}

// Makes a change by hand and undoes it, then the same through a screen reader's way: what
// is wrong when the reader's way leaves the window otherwise than the hand's, or nothing.
// `act(true)` makes the change, `act(false)` undoes it.
QString ReaderDoesWhatHandDoes(Harness& harness, QWidget* page, const std::function<void(bool)>& byHand,
                               const std::function<void(bool)>& byReader) {
    const Seen before = Look(harness, page);
    byHand(true);
    const Seen handMade = Look(harness, page);
    byHand(false);
    if (const QString wrong = Differences(before, Look(harness, page)); !wrong.isEmpty()) {
        return QStringLiteral("undone by hand: ") + wrong;
    }
    byReader(true);
    if (const QString wrong = Differences(handMade, Look(harness, page)); !wrong.isEmpty()) {
        return wrong;
    }
    byReader(false);
    if (const QString wrong = Differences(before, Look(harness, page)); !wrong.isEmpty()) {
        return QStringLiteral("undone: ") + wrong;
    }
    return {};
}

// The name a screen reader gives a control: a list is read by its value, so by the
// label it is labelled by; anything else by its own name.
QString ReadAs(QWidget* control) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    if (qobject_cast<QComboBox*>(control) != nullptr) {
        const auto labels = face->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    }
    return face->text(QAccessible::Name);
}

void Toggle(QWidget* box) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
    QVERIFY(face != nullptr && face->actionInterface() != nullptr);
    QVERIFY(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

// Chooses a list's entry as a screen reader may: by the toggle action of the entry's
// cell in the list's popup, which stays closed.
void ChooseThroughCell(QComboBox* list, int index) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    QVERIFY(face != nullptr && face->childCount() > 0);
    QAccessibleInterface* popup = face->child(0);
    QVERIFY(popup != nullptr && popup->tableInterface() != nullptr);
    QAccessibleInterface* cell = popup->tableInterface()->cellAt(index, 0);
    QVERIFY(cell != nullptr && cell->actionInterface() != nullptr);
    QVERIFY(cell->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}


// Does `action` of the control's accessible face, as a screen reader does through it.
void DoAction(QAccessibleInterface* face, const QString& action) {
    QVERIFY(face != nullptr && face->actionInterface() != nullptr);
    QVERIFY2(face->actionInterface()->actionNames().contains(action), qPrintable(action));
    face->actionInterface()->doAction(action);
}

// The accessible face of the entry `path` of an open menu ("Load", "Quiet"): the menu's
// face and its submenus' faces, as a screen reader walks them.
QAccessibleInterface* MenuEntry(QMenu* menu, const QStringList& path) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
    for (const QString& step : path) {
        QAccessibleInterface* found = nullptr;
        for (int i = 0; face != nullptr && i < face->childCount() && found == nullptr; ++i) {
            if (face->child(i)->text(QAccessible::Name) == step) {
                found = face->child(i);
            }
        }
        if (found == nullptr || step == path.last()) {
            return found;
        }
        // A submenu's entries are the children of the submenu's own face.
        face = found->childCount() > 0 ? found->child(0) : nullptr;
    }
    return nullptr;
}

// Runs `act` on the next menu once it is open: a menu runs an event loop of its own,
// inside which the test's waiting goes on.
void WhenMenuOpens(std::function<void(QMenu*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            poll->stop();
            poll->deleteLater();
            act(menu);
        }
    });
    poll->start();
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void EveryPageCanBeReadAndWalked() {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        MainWindow& window = harness.Window();
        QStringList problems = Problems(window.Canvas());
        for (int tab = 0; tab < MainWindow::kTabCount; ++tab) {
            harness.ClickTab(tab);
            for (const QString& problem : Problems(window.Page(tab))) {
                problems << QStringLiteral("page %1: %2").arg(tab).arg(problem);
            }
        }
        FixedCpiDialog fixed(&window);
        KeyCaptureDialog keys(&window);
        for (QWidget* dialog : {static_cast<QWidget*>(&fixed), static_cast<QWidget*>(&keys)}) {
            for (const QString& problem : Problems(dialog)) {
                problems << QString::fromLatin1(dialog->metaObject()->className()) + QStringLiteral(": ") + problem;
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A list beside check boxes of other heights reads in their row.
    void TheBasicPageReadsRowByRow() {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        SettingsPage* basic = harness.Window().Page(MainWindow::kBasicTab);
        QList<int> order;
        QWidget* from = basic->Control(1024);
        for (QWidget* w = from; order.size() < 6; w = w->nextInFocusChain()) {
            if (w->property("controlId").isValid() && (w->focusPolicy() & Qt::TabFocus) != 0) {
                order << w->property("controlId").toInt();
            }
        }
        // LOD, Angle Snapping, Disable LED on Lift-Off; CPI Levels, X/Y Settings, Ripple Control.
        QCOMPARE(order, (QList<int>{1024, 1064, 1066, 1019, 1063, 1065}));
    }

    // A screen reader ticks a box by its toggle action, which is no click: each box of
    // each page does through it what a click does, to the settings, the page and APPLY.
    void EveryBoxTogglesThroughItsAction() {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        int toggled = 0;
        for (int tab = 0; tab < MainWindow::kTabCount; ++tab) {
            harness.ClickTab(tab);
            QWidget* page = harness.Window().Page(tab);
            for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
                if (!box->isEnabled() || box->isHidden()) {
                    continue;
                }
                const QString wrong = ReaderDoesWhatHandDoes(
                    harness, page, [&](bool) { harness.Click(box); }, [&](bool) { Toggle(box); });
                QVERIFY2(wrong.isEmpty(), qPrintable(box->text() + QStringLiteral(": ") + wrong));
                ++toggled;
            }
        }
        QVERIFY(toggled >= 6);

        // Ticked through its action and applied, a box's setting reaches the mouse.
        harness.ClickTab(MainWindow::kBasicTab);
        QCheckBox* snapping = AngleSnapping(harness);
        const bool was = snapping->isChecked();
        Toggle(snapping);
        harness.Click(harness.Window().Control(MainWindow::kApplyId));
        harness.WaitUntilIdle();
        QVERIFY(!harness.Window().Control(MainWindow::kApplyId)->isEnabled());
        QCOMPARE(harness.Saved().angleSnapping != 0, !was);
        QCOMPARE(harness.Commands(sim::Device::Dongle), (QStringList{"0f01", "14"}));
    }

    // Each list of each page chosen through its entry's accessible cell does what the
    // same choice by the keyboard does.
    void EveryListChoosesThroughItsEntries() {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        int chosen = 0;
        for (int tab = 0; tab < MainWindow::kTabCount; ++tab) {
            harness.ClickTab(tab);
            QWidget* page = harness.Window().Page(tab);
            for (QComboBox* list : page->findChildren<QComboBox*>()) {
                if (!list->isEnabled() || list->isHidden() || list->count() < 2) {
                    continue;
                }
                const int was = list->currentIndex();
                const int other = was == 0 ? 1 : 0;
                const QString wrong = ReaderDoesWhatHandDoes(
                    harness, page, [&](bool make) { Harness::Choose(list, make ? other : was); },
                    [&](bool make) { ChooseThroughCell(list, make ? other : was); });
                QVERIFY2(wrong.isEmpty(), qPrintable(list->accessibleName() + QStringLiteral(": ") + wrong));
                ++chosen;
            }
        }
        QVERIFY(chosen >= 4);
    }

    // Each key of the command line names the caption of its control in the window; the
    // control is read by that name, which holds what the user sees on or beside it.
    void EveryKeyNamesItsControlsCaption() {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        MainWindow& window = harness.Window();
        QStringList shown;
        for (const QWidget* widget : window.findChildren<QWidget*>()) {
            if (const auto* label = qobject_cast<const QLabel*>(widget)) {
                shown << label->text();
            } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
                shown << button->text();
            }
        }
        QStringList wrong;
        for (const SettingKey& key : SettingKeys()) {
            const QString name = QString::fromStdString(key.name);
            const QString caption = dialog::Tr(key.caption.c_str());
            if (caption.isEmpty()) {
                wrong << name + QStringLiteral(" has no caption");
                continue;
            }
            QWidget* control = nullptr;
            for (int tab = 0; tab < MainWindow::kTabCount && control == nullptr; ++tab) {
                control = window.Page(tab)->KeyControl(key.name);
            }
            if (control == nullptr) {
                // A key without a control of its own (a CPI level, a button) names a text the window shows.
                if (!shown.contains(caption)) {
                    wrong << name + QStringLiteral(": no \"") + caption + QStringLiteral("\" in the window");
                }
                continue;
            }
            QString seen;
            if (const auto* box = qobject_cast<const QAbstractButton*>(control)) {
                seen = box->text();
            }
            for (const QLabel* label : control->parentWidget()->findChildren<QLabel*>()) {
                if (label->buddy() == control) {
                    seen = label->text();
                }
            }
            seen.remove(QRegularExpression(QStringLiteral("[:\uFF1A]\\s*$")));
            if (const QString read = ReadAs(control); read != caption) {
                wrong << QStringLiteral("%1: read as \"%2\", not \"%3\"").arg(name, read, caption);
            }
            if (!caption.contains(seen)) {
                wrong << QStringLiteral("%1: \"%2\" does not hold what the user sees, \"%3\"").arg(name, caption, seen);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // A slider's position stands for 50 CPI: a screen reader reads and sets the value in
    // the units the edit beside it shows, and a value set does what the arrow keys do.
    void SlidersSpeakInTheUnitsShown() {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        int sliders = 0;
        for (int tab = 0; tab < MainWindow::kTabCount; ++tab) {
            harness.ClickTab(tab);
            QWidget* page = harness.Window().Page(tab);
            for (dialog::ValueEdit* pair : page->findChildren<dialog::ValueEdit*>()) {
                QSlider* slider = pair->Slider();
                if (slider == nullptr || !slider->isEnabled() || slider->isHidden()) {
                    continue;
                }
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(slider);
                QAccessibleValueInterface* value = face->valueInterface();
                QVERIFY(value != nullptr);
                const QString what = face->text(QAccessible::Name);
                QCOMPARE(value->currentValue().toLongLong(), static_cast<qlonglong>(pair->TypedNumber().value_or(0)));
                QCOMPARE(face->text(QAccessible::Value), pair->Edit()->text());
                const qlonglong was = value->currentValue().toLongLong();
                const qlonglong step = value->minimumStepSize().toLongLong();
                const bool up = was + step <= value->maximumValue().toLongLong();
                const QString wrong = ReaderDoesWhatHandDoes(
                    harness, page,
                    [&](bool make) { QTest::keyClick(slider, make == up ? Qt::Key_Right : Qt::Key_Left); },
                    [&](bool make) { value->setCurrentValue(make ? (up ? was + step : was - step) : was); });
                QVERIFY2(wrong.isEmpty(), qPrintable(what + QStringLiteral(": ") + wrong));
                ++sliders;
            }
        }
        QVERIFY(sliders >= 2);

        // 1250 CPI is read as 1250 and set as it, and what is set goes to the mouse.
        harness.ClickTab(MainWindow::kBasicTab);
        QSlider* first = nullptr;
        for (dialog::ValueEdit* pair : harness.Window().Page(MainWindow::kBasicTab)->findChildren<dialog::ValueEdit*>()) {
            if (pair->Slider() == harness.Window().Page(MainWindow::kBasicTab)->Control(1029)) {  // CPI 1 X
                first = pair->Slider();
            }
        }
        QVERIFY(first != nullptr);
        QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(first)->valueInterface();
        QCOMPARE(value->minimumStepSize().toInt(), 50);
        QCOMPARE(value->maximumValue().toInt(), 26000);
        value->setCurrentValue(1260);  // between two steps: the nearer one
        QCOMPARE(value->currentValue().toInt(), 1250);
        harness.Click(harness.Window().Control(MainWindow::kApplyId));
        harness.WaitUntilIdle();
        QVERIFY(!harness.Window().Control(MainWindow::kApplyId)->isEnabled());
        QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 1250);
    }

    // Configurations opens its menu after answering the screen reader's press (the reader
    // would wait for the menu to close otherwise), and an entry pressed through the
    // menu's face does what a click does and closes the menu.
    void TheConfigurationsMenuOpensAndChoosesThroughAReader() {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        QVERIFY(harness.SaveWithFirstCpi("Quiet", 1250));
        auto* button = harness.Get<QPushButton>(MainWindow::kConfigurationsId);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(face->role(), QAccessible::ButtonMenu);
        QVERIFY(face->state().hasPopup);
        bool pressed = false;
        WhenMenuOpens([&](QMenu* menu) {
            QCOMPARE(menu, button->menu());
            QAccessibleInterface* quiet = MenuEntry(menu, {QStringLiteral("Load"), QStringLiteral("Quiet")});
            if (quiet == nullptr) {
                menu->close();
            }
            QVERIFY(quiet != nullptr);
            DoAction(quiet, QAccessibleActionInterface::pressAction());
            pressed = true;
        });
        DoAction(face, QAccessibleActionInterface::pressAction());
        // Answered before the menu opens: nothing in it was reached yet.
        QVERIFY(!pressed && QApplication::activePopupWidget() == nullptr);
        TRY_VERIFY(pressed);
        TRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        TRY_VERIFY(harness.Window().Control(MainWindow::kApplyId)->isEnabled());
        QCOMPARE(harness.Wanted().cpiLevels[0].cpiX, 1250);

        // An entry that opens a dialog answers the reader first: the dialog opens once
        // the menu has closed, not inside the reader's call.
        bool named = false;
        Harness::WhenDialogOpens([&](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            QVERIFY(edit != nullptr);
            edit->setText(QStringLiteral("Loud"));
            QTest::keyClick(edit, Qt::Key_Return);
            named = true;
        });
        bool answered = false;
        WhenMenuOpens([&](QMenu* menu) {
            QAccessibleInterface* saveAs = MenuEntry(menu, {QStringLiteral("Save As\u2026")});
            if (saveAs == nullptr) {
                menu->close();
            }
            QVERIFY(saveAs != nullptr);
            DoAction(saveAs, QAccessibleActionInterface::pressAction());
            answered = !named;
        });
        DoAction(face, QAccessibleActionInterface::pressAction());
        TRY_VERIFY(named);
        QVERIFY(answered);
        QVERIFY(QFile::exists(harness.ProfilesFolder() + QStringLiteral("/Loud.json")));
    }

    // A Button Mapping button pressed through its face opens the menu of actions, and an
    // action pressed through the menu's face does what choosing it by the keyboard does.
    void AButtonsActionIsChosenThroughAReader() {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        harness.ClickTab(MainWindow::kButtonTab);
        QWidget* page = harness.Window().Page(MainWindow::kButtonTab);
        auto* button = qobject_cast<QPushButton*>(
            harness.Window().Page(MainWindow::kButtonTab)->Control(ButtonMappingPage::kFirstActionButtonId));
        const QString was = button->text();
        const auto choose = [&](bool make, bool byReader) {
            const QStringList action{QStringLiteral("MOUSE"), make ? QStringLiteral("MIDDLE CLICK") : was};
            if (!byReader) {
                Harness::ChooseFromNextMenu(action);
                harness.Click(button);
                return;
            }
            bool pressed = false;
            WhenMenuOpens([&](QMenu* menu) {
                QAccessibleInterface* entry = MenuEntry(menu, action);
                if (entry == nullptr) {
                    menu->close();
                }
                QVERIFY(entry != nullptr);
                DoAction(entry, QAccessibleActionInterface::pressAction());
                pressed = true;
            });
            DoAction(QAccessible::queryAccessibleInterface(button), QAccessibleActionInterface::pressAction());
            TRY_VERIFY(pressed);
            TRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        };
        const QString wrong = ReaderDoesWhatHandDoes(
            harness, page, [&](bool make) { choose(make, false); }, [&](bool make) { choose(make, true); });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        choose(true, true);
        QCOMPARE(button->text(), QStringLiteral("MIDDLE CLICK"));
    }

    // The band is a notification, read by its text (the walk on the accessibility bus
    // hears it announced); an APPLY that wrote says so until the next change.
    void TheBandIsANotificationThatSaysAnApplyWrote() {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        auto* band = qobject_cast<QLabel*>(harness.Window().Control(MainWindow::kNoticeTextId));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(band);
        QCOMPARE(face->role(), QAccessible::Notification);
        QCheckBox* snapping = AngleSnapping(harness);
        harness.ClickTab(MainWindow::kBasicTab);
        Toggle(snapping);
        harness.Click(harness.Window().Control(MainWindow::kApplyId));
        harness.WaitUntilIdle();
        QCOMPARE(band->text(), dialog::Tr(MainWindow::kWrittenNotice));
        QCOMPARE(face->text(QAccessible::Name), band->text());
        // With two messages shown, the face is named by the newer, the one a reader says.
        harness.Window().SetNotice(MainWindow::Notice::Battery, QStringLiteral("Battery low: 5%"));
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Battery low: 5%"));
        QVERIFY(face->text(QAccessible::Description).contains(dialog::Tr(MainWindow::kWrittenNotice)));
        harness.Window().SetNotice(MainWindow::Notice::Battery, QString());
        Toggle(snapping);
        QCOMPARE(band->text(), QString());
    }

    void NamesAreTheLabelsAUserSees() {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        SettingsPage* basic = harness.Window().Page(MainWindow::kBasicTab);
        QCOMPARE(basic->Control(1024)->accessibleName(), QStringLiteral("LOD"));
        QCOMPARE(basic->Control(1019)->accessibleName(), QStringLiteral("CPI Levels"));
        QCOMPARE(basic->Control(1029)->accessibleName(), QStringLiteral("CPI 1 X"));
        QCOMPARE(basic->Control(1025)->accessibleName(), QStringLiteral("CPI 1 Y"));

        // A button of the Button Mapping page is read with its row, and its row's label
        // labels it; both follow left-handed mode and the action chosen.
        SettingsPage* buttons = harness.Window().Page(MainWindow::kButtonTab);
        QWidget* first = buttons->Control(ButtonMappingPage::kFirstActionButtonId);
        QCOMPARE(first->accessibleName(), QStringLiteral("Right Button: RIGHT CLICK"));
        QCOMPARE(buttons->Control(ButtonMappingPage::kLastActionButtonId)->accessibleName(),
                 QStringLiteral("Wheel Down: SCROLL DOWN"));
        const auto labelledBy = [](QWidget* control) {
            QStringList labels;
            for (const auto& [other, relation] : QAccessible::queryAccessibleInterface(control)->relations(QAccessible::Label)) {
                labels << other->text(QAccessible::Name);
            }
            return labels;
        };
        QCOMPARE(labelledBy(first), QStringList{QStringLiteral("Right Button")});
        harness.ClickTab(MainWindow::kButtonTab);
        Toggle(buttons->Control(ButtonMappingPage::kLeftHandedId));
        // The left button gives the right click now.
        QCOMPARE(first->accessibleName(), QStringLiteral("Left Button: RIGHT CLICK"));
        QCOMPARE(labelledBy(first), QStringList{QStringLiteral("Left Button")});
    }
};

QTEST_MAIN(AccessibilityTest)

}  // namespace accessibility_test
#include "accessibility_test.moc"
