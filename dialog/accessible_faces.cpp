#include "accessible_faces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrova::dialog {

namespace {

constexpr const char* kValuePerStep = "kestrovaValuePerStep";
constexpr const char* kAnnounces = "kestrovaAnnounces";
constexpr const char* kOpensMenu = "kestrovaOpensMenu";
constexpr const char* kAnnounced = "kestrovaAnnounced";

QString WithoutMnemonic(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// A push button with a menu, its own or one it opens when clicked. Qt's face for a
// button's own menu opens it inside the tool's call, in a loop of its own, so the call
// is answered only once the menu has closed: the tool waits, and cannot reach the menu
// it opened. Here the menu opens just after. Qt leaves open menus out of the
// application's tree; here the open menu is the button's child, as a list's popup is
// its list's, so a tool finds it where it pressed.
class MenuButtonFace : public QAccessibleWidget {
public:
    MenuButtonFace(QPushButton* button, QMenu* menu) : QAccessibleWidget(button, QAccessible::ButtonMenu), menu_(menu) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return WithoutMnemonic(Button()->text());
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.pressed = Button()->isDown();
        state.expanded = OpenMenu() != nullptr;
        state.collapsed = OpenMenu() == nullptr;
        return state;
    }
    int childCount() const override { return OpenMenu() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && OpenMenu() != nullptr ? QAccessible::queryAccessibleInterface(OpenMenu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && OpenMenu() != nullptr && child->object() == OpenMenu() ? 0 : -1;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) {
            names << showMenuAction() << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (!widget()->isEnabled()) {
            return;
        }
        if (action == showMenuAction() || action == pressAction()) {
            if (Button()->menu() != nullptr) {
                QMetaObject::invokeMethod(Button(), &QPushButton::showMenu, Qt::QueuedConnection);
            } else {
                Button()->animateClick();  // clicked, and so the menu, come after the answer
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QPushButton* Button() const { return static_cast<QPushButton*>(widget()); }
    QMenu* OpenMenu() const { return menu_ != nullptr && menu_->isVisible() ? menu_.data() : nullptr; }

    QPointer<QMenu> menu_;
};

// A slider whose positions stand for a value each (one position, 50 CPI): the tool
// reads and sets the value shown beside it. A value set goes to the nearest position,
// as a drag would, and moves the slider as the user does.
class ScaledSliderFace : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ScaledSliderFace(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return QString::number(Scaled(Slider()->value()));
        }
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return Scaled(Slider()->value()); }
    QVariant maximumValue() const override { return Scaled(Slider()->maximum()); }
    QVariant minimumValue() const override { return Scaled(Slider()->minimum()); }
    QVariant minimumStepSize() const override { return Scaled(Slider()->singleStep()); }
    void setCurrentValue(const QVariant& value) override {
        bool number = false;
        const double wanted = value.toDouble(&number);
        if (!number || !Slider()->isEnabled() || !std::isfinite(wanted)) {
            return;
        }
        const double position = std::round(wanted / static_cast<double>(Per()));
        const double bounded = std::clamp(position, static_cast<double>(Slider()->minimum()),
                                          static_cast<double>(Slider()->maximum()));
        Slider()->setValue(static_cast<int>(bounded));
    }

private:
    QSlider* Slider() const { return static_cast<QSlider*>(widget()); }
    qint64 Per() const { return std::max<qint64>(1, Slider()->property(kValuePerStep).toLongLong()); }
    qint64 Scaled(int position) const { return static_cast<qint64>(position) * Per(); }
};

// A label whose messages are announced: a notification, named by the message it said
// last (what a screen reader speaks as it shows), described by all it shows.
class AnnouncingFace : public QAccessibleWidget {
public:
    explicit AnnouncingFace(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        const QString shown = static_cast<QLabel*>(widget())->text();
        const QString said = widget()->property(kAnnounced).toString();
        switch (t) {
            case QAccessible::Name:
                return !said.isEmpty() && shown.contains(said) ? said : shown;
            case QAccessible::Description:
            case QAccessible::Value:
                return shown;
            default:
                return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* Face(const QString& key, QObject* object) {
    if (key == QLatin1String("QPushButton")) {
        auto* button = static_cast<QPushButton*>(object);
        QMenu* menu = button->menu() != nullptr ? button->menu() : qobject_cast<QMenu*>(object->property(kOpensMenu).value<QObject*>());
        return menu != nullptr ? new MenuButtonFace(button, menu) : nullptr;
    }
    if (key == QLatin1String("QSlider") && object->property(kValuePerStep).isValid()) {
        return new ScaledSliderFace(static_cast<QSlider*>(object));
    }
    if (key == QLatin1String("QLabel") && object->property(kAnnounces).toBool()) {
        return new AnnouncingFace(static_cast<QLabel*>(object));
    }
    return nullptr;
}

// Qt keeps one face per object, made when a tool first asks: a face made before the
// object was marked is replaced.
void Renew(QObject* object) {
    if (const QAccessible::Id id = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(object)); id != 0) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

}  // namespace

void InstallAccessibleFaces() {
    static const bool installed = [] {
        QAccessible::installFactory(&Face);
        return true;
    }();
    (void)installed;
}

void SetValuePerStep(QSlider* slider, std::uint32_t valuePerStep) {
    InstallAccessibleFaces();
    const bool was = slider->property(kValuePerStep).isValid();
    slider->setProperty(kValuePerStep, static_cast<qlonglong>(valuePerStep));
    if (!was) {
        Renew(slider);
    }
}

void MakeAnnouncing(QLabel* label) {
    InstallAccessibleFaces();
    label->setProperty(kAnnounces, true);
    Renew(label);
}

void Announce(QLabel* label, const QString& message) {
    label->setProperty(kAnnounced, message);
    if (message.isEmpty() || !QAccessible::isActive()) {
        return;
    }
    // A notification that shows is what a screen reader says; the name changes first,
    // so what it reads is the new message.
    QAccessibleEvent named(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(label, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void CloseOnChoice(QMenu* menu) {
    QObject::connect(menu, &QMenu::triggered, menu, [menu] {
        for (QMenu* open : menu->findChildren<QMenu*>()) {
            open->hide();
        }
        menu->hide();
    });
}

void GiveMenu(QPushButton* button, QMenu* menu) {
    InstallAccessibleFaces();
    button->setMenu(menu);
    CloseOnChoice(menu);
    Renew(button);
}

void OpensMenu(QPushButton* button, QMenu* menu) {
    InstallAccessibleFaces();
    button->setProperty(kOpensMenu, QVariant::fromValue<QObject*>(menu));
    Renew(button);
}

QAction* AddDialogEntry(QMenu* menu, const QString& caption, QObject* context, std::function<void()> run) {
    QAction* entry = menu->addAction(caption);
    QObject::connect(entry, &QAction::triggered, context, std::move(run), Qt::QueuedConnection);
    return entry;
}

QAction* ChooseFromMenu(QMenu* menu, const QPoint& at) {
    QAction* chosen = nullptr;
    const auto watch = QObject::connect(menu, &QMenu::triggered, menu, [&chosen](QAction* action) { chosen = action; });
    QAction* clicked = menu->exec(at);
    QObject::disconnect(watch);
    return clicked != nullptr ? clicked : chosen;
}

}  // namespace kestrova::dialog
