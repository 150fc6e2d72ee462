#pragma once

// Qt's own texts (file dialog, text box menus, message box buttons) in Russian, as the
// rest of the program.

namespace common {

// Loads Debian's qtbase_ru.qm from Qt's translations folder into the application;
// false when it is not there, and Qt's texts then stay in English.
bool InstallQtTranslation();

}  // namespace common
