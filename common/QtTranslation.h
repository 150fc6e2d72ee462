#pragma once

// Qt's own texts (file dialog, text box menus, message box buttons) in Russian, and its
// dates and numbers as a Russian-speaking user reads them, as the rest of the program.

namespace common {

// Loads Debian's qtbase_ru.qm from Qt's translations folder into the application;
// false when it is not there, and Qt's texts then stay in English.
bool InstallQtTranslation();

// Russian (Kazakhstan) as Qt's default locale and as the system locale by which Qt's file
// dialog writes its sizes and dates, whatever the user's own locale. Qt takes the system
// locale from the environment once, at its first use, so this runs before the application
// object is made; false when Qt had already taken it.
bool UseRussianLocale();

}  // namespace common
