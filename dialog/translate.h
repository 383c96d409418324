// The user-visible texts in the user's language: every text the tool shows goes through
// Tr(), which looks it up in the translation installed for the locale (German, for now)
// and otherwise gives it as written. Texts other programs or the device rely on (the
// updater's window title, device names) never go through it.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace kestrova::dialog {

inline QString Tr(const char* text) {
    return QCoreApplication::translate("kestrova", text);
}

inline QString Tr(const QString& text) {
    return QCoreApplication::translate("kestrova", text.toUtf8().constData());
}

// Installs the translation of `locale`'s language, where the tool has one; false when it
// has none (the texts stay as written).
bool InstallTranslation(const QLocale& locale);

}  // namespace kestrova::dialog
