// Every text fits its control, in every language the tool ships, and the window fits
// the screen it is shown on.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDirIterator>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include "dialog/translate.h"
#include "harness.h"
#include "pages/fixed_cpi_dialog.h"
#include "pages/pairing_page.h"
#include "pages/key_capture_dialog.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace layout_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

QString Describe(const QWidget* widget, const QString& text) {
    return QStringLiteral("%1 (id %2) \"%3\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()))
        .arg(widget->property("controlId").toInt())
        .arg(text);
}

// The width `widget` needs to show `text` whole, or 0 where it has no text of its own.
int Needed(const QWidget* widget, QString& text) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text = label->text();
        if (text.isEmpty() || label->wordWrap()) {
            return 0;
        }
        return label->fontMetrics().horizontalAdvance(text) + label->width() - label->contentsRect().width();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        // The style draws a button's text in its contents, beside the menu's arrow if it
        // has one; the least width a style likes a button to have is looks, not room.
        text = button->text();
        if (text.isEmpty()) {
            return 0;
        }
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        if (button->menu() != nullptr) {
            option.features |= QStyleOptionButton::HasMenu;
        }
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int arrow = button->menu() != nullptr
                              ? button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button)
                              : 0;
        return button->width() - contents.width() + arrow + button->fontMetrics().horizontalAdvance(text);
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
        return text.isEmpty() ? 0 : button->sizeHint().width();
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
        text = box->title();
        return text.isEmpty() ? 0 : box->minimumSizeHint().width();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->fontMetrics().horizontalAdvance(combo->itemText(i)) > widest) {
                widest = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
                text = combo->itemText(i);
            }
        }
        return widest == 0 ? 0 : combo->sizeHint().width();
    }
    return 0;
}

// Where a caption or a check box draws its text, within its control; all of any other
// control.
QRect Drawn(const QWidget* widget) {
    QString text;
    const int needed = Needed(widget, text);
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (needed == 0 || (label == nullptr && qobject_cast<const QCheckBox*>(widget) == nullptr)) {
        return widget->geometry();
    }
    QRect drawn(widget->pos(), QSize(std::min(needed, widget->width()), widget->height()));
    const Qt::Alignment align = label != nullptr ? label->alignment() : Qt::AlignLeft;
    if (align & Qt::AlignRight) {
        drawn.moveRight(widget->geometry().right());
    } else if (align & Qt::AlignHCenter) {
        drawn.moveCenter(widget->geometry().center());
    }
    return drawn;
}

// Each visible text under `root` that its control cuts off.
QStringList CutOff(QWidget* root, const QString& where) {
    QStringList cut;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(root) && widget != root) {
            continue;
        }
        QString text;
        const int needed = Needed(widget, text);
        if (needed > widget->width()) {
            cut << QStringLiteral("%1: %2 needs %3 px, has %4").arg(where, Describe(widget, text)).arg(needed).arg(widget->width());
        }
        // Nor may a neighbour stand over it or touch it (a value placed over its caption's
        // end, or with no space between).
        if (needed > 0 && Drawn(widget) != widget->geometry()) {
            for (const QWidget* other : widget->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other != widget && other->isVisible() && !other->geometry().contains(widget->geometry()) &&
                    Drawn(other).intersects(Drawn(widget).adjusted(-2, 0, 2, 0))) {
                    cut << QStringLiteral("%1: %2 runs under %3").arg(where, Describe(widget, text), Describe(other, QString()));
                }
            }
        }
        // Nor may what holds it cut it off.
        if (needed > 0) {
            QRect place = widget->rect();
            for (QWidget* inner = widget; inner != root && inner->parentWidget() != nullptr; inner = inner->parentWidget()) {
                place.translate(inner->pos());
                const QRect holder = inner->parentWidget()->rect();
                if (!holder.contains(place)) {
                    cut << QStringLiteral("%1: %2 leaves its %3").arg(where, Describe(widget, text),
                                                                   QString::fromLatin1(inner->parentWidget()->metaObject()->className()));
                    break;
                }
            }
        }
    }
    return cut;
}

// For each control of each host under `root` (by its place among its host's children,
// the same in every language), the frame among its siblings that holds its centre.
QMap<QString, int> Frames(QWidget* root) {
    QMap<QString, int> frames;
    QList<QWidget*> hosts = root->findChildren<QWidget*>();
    hosts.prepend(root);
    for (QWidget* host : hosts) {
        const QList<QWidget*> children = host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (int i = 0; i < children.size(); ++i) {
            int holder = -1;
            for (int j = 0; j < children.size(); ++j) {
                if (j != i && qobject_cast<QGroupBox*>(children[j]) != nullptr &&
                    children[j]->geometry().contains(children[i]->geometry().center())) {
                    holder = j;
                }
            }
            frames.insert(host->objectName() + QString::fromLatin1(host->metaObject()->className()) +
                              QString::number(host->property("controlId").toInt()) + QLatin1Char('/') + QString::number(i),
                          holder);
        }
    }
    return frames;
}

QList<QLocale> Languages() {
    QList<QLocale> languages{QLocale(QLocale::English)};
    for (QDirIterator it(QStringLiteral(":/i18n")); it.hasNext();) {
        const QString name = it.next().section(QLatin1Char('_'), -1).section(QLatin1Char('.'), 0, 0);
        languages << QLocale(name);
    }
    return languages;
}

// The sans fonts the desktops use by default, each with other widths and heights of
// letters: the window's templates scale with the font, texts grow with it.
QStringList Fonts() {
    QStringList fonts;
    for (const QString& family : {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"), QStringLiteral("Cantarell")}) {
        if (QFontDatabase::hasFamily(family)) {
            fonts << family;
        }
    }
    return fonts;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { font_ = QApplication::font(); }
    void cleanup() {
        dialog::InstallTranslation(QLocale(QLocale::English));
        QApplication::setFont(font_);
    }

    void EveryTextFitsInEveryLanguage_data() {
        QTest::addColumn<QString>("family");
        // The test's set-up installs them all; two at the least.
        QVERIFY2(Fonts().size() >= 2, qPrintable(Fonts().join(QLatin1Char(','))));
        for (const QString& family : Fonts()) {
            QTest::newRow(qPrintable(family)) << family;
        }
    }

    void EveryTextFitsInEveryLanguage() {
        QFETCH(QString, family);
        QFont font = font_;
        font.setFamily(family);
        QApplication::setFont(font);
        QStringList cut;
        QMap<QString, int> englishFrames;
        const QList<QLocale> languages = Languages();
        QVERIFY(languages.size() >= 2);
        for (const QLocale& language : languages) {
            dialog::InstallTranslation(language);
            const QString name = language.name();
            Harness harness("dongle");
            QVERIFY(harness.Start());
            MainWindow& window = harness.Window();
            for (int tab = 0; tab < MainWindow::kTabCount; ++tab) {
                harness.ClickTab(tab);
                cut << CutOff(window.Canvas(), name);
            }
            // Making room moves controls along their rows, never out of their frame.
            const QMap<QString, int> frames = Frames(window.Canvas());
            if (englishFrames.isEmpty()) {
                englishFrames = frames;
            } else if (frames != englishFrames) {
                cut << name + QStringLiteral(": a control left its frame");
            }
            FixedCpiDialog fixed(&window);
            KeyCaptureDialog keys(&window);
            cut << CutOff(&fixed, name + QStringLiteral(" fixed CPI"));
            cut << CutOff(&keys, name + QStringLiteral(" key capture"));
            // The band's words in the other states: on the cable, charging; asleep; none.
            for (const char* scenario : {"wired", "dongle-asleep", "none"}) {
                Harness other(scenario);
                QVERIFY(other.Start());
                cut << CutOff(other.Window().Canvas(), name + QLatin1Char(' ') + QLatin1String(scenario));
            }
        }
        cut.removeDuplicates();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // Every control of every page says what it does, with its unit and range, in the
    // language in use; Pair Dongle says why it is off on the cable.
    void EverySettingControlExplainsItself() {
        QMap<QString, QString> english;
        for (const QLocale& language : Languages()) {
            dialog::InstallTranslation(language);
            Harness harness("dongle");
            QVERIFY(harness.Start());
            QStringList unexplained;
            for (int tab = 0; tab < MainWindow::kTabCount; ++tab) {
                for (QWidget* control : harness.Window().Page(tab)->findChildren<QWidget*>()) {
                    const bool setting = qobject_cast<QAbstractButton*>(control) != nullptr ||
                                         qobject_cast<QComboBox*>(control) != nullptr ||
                                         qobject_cast<QAbstractSlider*>(control) != nullptr ||
                                         qobject_cast<QLineEdit*>(control) != nullptr;
                    if (!setting || control->isHidden() || !control->property("controlId").isValid()) {
                        continue;
                    }
                    const QString where = QStringLiteral("page %1, id %2").arg(tab).arg(control->property("controlId").toInt());
                    const QString tip = control->toolTip();
                    if (tip.isEmpty() || control->accessibleDescription() != tip) {
                        unexplained << language.name() + QStringLiteral(": ") + where + QStringLiteral(" has no tool tip");
                    } else if (language.language() == QLocale::English) {
                        english.insert(where, tip);
                    } else if (english.value(where) == tip) {
                        unexplained << language.name() + QStringLiteral(": ") + where + QStringLiteral(" is not translated");
                    }
                }
            }
            QVERIFY2(unexplained.isEmpty(), qPrintable(unexplained.join(QLatin1Char('\n'))));
            if (language.language() == QLocale::English) {
                QVERIFY(english.value(QStringLiteral("page 0, id 1023")).contains(QStringLiteral("50 to 26000")));
                QVERIFY(english.value(QStringLiteral("page 1, id 1068")).contains(QStringLiteral("0 (off) to 25")));
            }
        }
        // On the cable: why pairing is off.
        dialog::InstallTranslation(QLocale(QLocale::English));
        Harness wired("wired");
        QVERIFY(wired.Start());
        QPushButton* pair = wired.Window().PairPage()->PairButton();
        QVERIFY(!pair->isEnabled());
        QVERIFY2(pair->toolTip().contains(QStringLiteral("needs the 4K dongle")), qPrintable(pair->toolTip()));
    }

private:
    QFont font_;
};

QTEST_MAIN(LayoutTest)

}  // namespace layout_test
#include "layout_test.moc"
