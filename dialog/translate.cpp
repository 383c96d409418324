/*
 * Loads the translation for a locale from the resources and keeps at most one installed at a time.
 */
#include "translate.h"

#include <QLocale>
#include <QTranslator>

namespace kestrova::dialog {

bool InstallTranslation(const QLocale& locale) {
    static QTranslator* installed = nullptr;
    // The old translator goes before the new one loads, so a failed load leaves the texts as
    // written.
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto* translator = new QTranslator;
    if (!translator->load(locale, QStringLiteral("kestrova-config"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace kestrova::dialog
