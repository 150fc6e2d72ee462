#include "common/SortedCombo.h"

#include <QCollator>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>

namespace common {

namespace {

// The Kazakh alphabet holds the Russian one, with Ё after Е and each Kazakh letter after
// its nearest Russian one; Latin names come after the Cyrillic ones.
const QCollator& Alphabet() {
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Kazakh, QLocale::Kazakhstan));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// The open list is a window of its own and gets the wheel there, so a wheel that reaches
// the box (or its edit field, which passes it on) always meets it closed.
class ClosedWheelFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

template <typename TextAt, typename RemoveAt>
void RemoveAdjacent(qsizetype count, TextAt textAt, RemoveAt removeAt) {
    for (qsizetype i = count - 2; i >= 0; --i)
        if (textAt(i) == textAt(i + 1))
            removeAt(i);
}

}  // namespace

void RemoveAdjacentDuplicates(QStringList& items) {
    RemoveAdjacent(
        items.size(), [&](qsizetype i) { return items.at(i); }, [&](qsizetype i) { items.removeAt(i); });
}

void RemoveAdjacentDuplicates(QComboBox& box) {
    // Removing items leaves the edit text as it is and raises nothing.
    const QSignalBlocker quiet(box);
    const QString text = box.currentText();
    RemoveAdjacent(
        box.count(), [&](qsizetype i) { return box.itemText(int(i)); }, [&](qsizetype i) { box.removeItem(int(i)); });
    if (box.isEditable() && box.currentText() != text)
        box.setEditText(text);
}

bool SortedBefore(const QString& a, const QString& b) {
    const int folded = Alphabet().compare(a, b);
    if (folded != 0)
        return folded < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

int AddSortedItem(QComboBox& box, const QString& text) {
    // Binary search for the first item that sorts after the new one.
    int low = 0;
    int high = box.count();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (SortedBefore(text, box.itemText(mid)))
            high = mid;
        else
            low = mid + 1;
    }
    // Adding an item changes neither the box's text nor runs any of its handlers;
    // inserting into an empty box would otherwise make the new item its text.
    const QSignalBlocker quiet(box);
    const QString keep = box.currentText();
    const bool wasEmpty = box.count() == 0;
    box.insertItem(low, text);
    if (wasEmpty && box.isEditable()) {
        box.setCurrentIndex(-1);
        box.setEditText(keep);
    }
    return low;
}

void MakeEditableForPicksOnly(QComboBox& box) {
    box.setEditable(true);
    box.setInsertPolicy(QComboBox::NoInsert);
    box.setCompleter(nullptr);
    QObject::disconnect(box.lineEdit(), &QLineEdit::returnPressed, &box, nullptr);
    QObject::disconnect(box.lineEdit(), &QLineEdit::editingFinished, &box, nullptr);
    IgnoreWheelWhileClosed(box);
}

void IgnoreWheelWhileClosed(QComboBox& box) { box.installEventFilter(new ClosedWheelFilter(&box)); }

}  // namespace common
