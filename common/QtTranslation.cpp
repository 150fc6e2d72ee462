#include "common/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace common {

bool InstallQtTranslation() {
    // Owned by the application, so it lives as long as the texts it translates.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool UseRussianLocale() {
    const QLocale russian(QLocale::Russian, QLocale::Kazakhstan);
    // LC_ALL comes first for Qt. It is given back at once, so the C library (which reads
    // the environment when the application object is made) and the programs started from
    // here keep the user's own locale.
    const bool hadAll = qEnvironmentVariableIsSet("LC_ALL");
    const QByteArray all = qgetenv("LC_ALL");
    qputenv("LC_ALL", "ru_KZ.UTF-8");
    const QLocale system = QLocale::system();
    if (hadAll)
        qputenv("LC_ALL", all);
    else
        qunsetenv("LC_ALL");
    QLocale::setDefault(russian);
    return system.name() == russian.name();
}

}  // namespace common
