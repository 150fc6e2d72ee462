#pragma once

// The help window: fixed texts on the system requirements, no behaviour of its own.

#include <QWidget>

namespace app {

class Help : public QWidget {
    Q_OBJECT
public:
    explicit Help(QWidget* parent = nullptr);
};

// The one help window, created hidden and centred on the screen when none exists; closing
// it destroys it, so the next call builds it again.
Help* help();

// Shows the help window, modeless and without an owner; when it is already open it comes
// to the front and no second one is made.
void ShowHelp();

}  // namespace app
