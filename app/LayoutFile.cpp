#include "app/LayoutFile.h"

#include "common/StoredFiles.h"
#include "preview/Korrect.h"
#include "preview/PrintVied.h"
#include "settings/Nastroiki.h"

#include <algorithm>
#include <vector>

namespace app {

namespace {

// What a position slot holds when the layout file does not give its line: its field's
// design place in twips; the spare pair stays empty.
QString DesignSlotText(int slot) {
    for (const common::FieldSpec& field : common::kFields) {
        if (field.ySlot == slot)
            return QString::number(field.top);
        if (field.xSlot == slot)
            return QString::number(field.left);
    }
    return {};
}

// The lines from `first` on that fall in [from, to], as "60–74" (or "74" alone).
QString LineRange(int first, int from, int to) {
    const int start = std::max(first, from);
    return start == to ? QString::number(to) : QStringLiteral("%1–%2").arg(start).arg(to);
}

// Settings lines from..to and where their values came from: the settings file named, or,
// with no file, the settings window's design texts.
QString SettingsInstead(int from, int to, const QString& file) {
    const bool one = from == to;
    QString text = one ? QStringLiteral("строка %1 — настройка").arg(to)
                       : QStringLiteral("строки %1–%2 — настройки").arg(from).arg(to);
    return text + (file.isEmpty() ? QStringLiteral(" по умолчанию") : QStringLiteral(" из файла \"%1\"").arg(file));
}

// Which of the layout file's lines were missing and what stands in their place; the
// lines from `firstMissing` to the last are missing. `settingsGiven` values of the
// settings record came from `settings`.
QString MissingLayoutLinesNotice(const common::StoredRead& layout, int firstMissing, const common::StoredRead& settings,
                                 int settingsGiven) {
    const QString& path = layout.source;
    const common::LinesRead& read = layout.read;
    const bool unread = read.unreadable();
    QStringList text;
    if (read.missing)
        text << QStringLiteral("Файл \"%1\" не найден.").arg(path);
    else if (unread)
        text << QStringLiteral("Файл \"%1\" не прочитан: %2.").arg(path, read.error->reason);
    else if (firstMissing == 1)
        text << QStringLiteral("Файл \"%1\" пуст, а в нём должно быть %2 строки.").arg(path).arg(kLayoutLines);
    else if (firstMissing == kLayoutLines)
        text << QStringLiteral("В файле \"%1\" нет строки %2: он кончается на строке %3.")
                    .arg(path)
                    .arg(kLayoutLines)
                    .arg(kLayoutLines - 1);
    else
        text << QStringLiteral("В файле \"%1\" нет строк с %2 по %3: он кончается на строке %4.")
                    .arg(path)
                    .arg(firstMissing)
                    .arg(kLayoutLines)
                    .arg(firstMissing - 1);
    // The missing lines are always the file's end: the runs of the map from there on.
    QStringList positions;
    for (const LayoutRun& run : kLayoutMap)
        if (run.lastLine >= firstMissing && run.holder == LayoutHolder::PositionStore)
            positions << LineRange(firstMissing, run.firstLine, run.lastLine);
    QStringList instead;
    if (firstMissing == kLayoutLines) {
        instead << QStringLiteral("строка %1 — место поля по макету").arg(kLayoutLines);
    } else if (!positions.isEmpty()) {
        QString entry = QStringLiteral("строки %1 — места полей по макету").arg(positions.join(QStringLiteral(" и ")));
        if (firstMissing <= 72)
            entry += firstMissing <= 71 ? QStringLiteral(" (запасные строки 71 и 72 пусты)")
                                        : QStringLiteral(" (запасная строка 72 пуста)");
        instead << entry;
    }
    // Missing settings lines take the settings file's values as far as it gives them, and
    // the design texts beyond.
    const int firstSetting = std::max(firstMissing, kSettingsLines.firstLine);
    const int lastFromFile = kSettingsLines.firstLine - 1 + settingsGiven;
    if (firstSetting <= kSettingsLines.lastLine) {
        if (firstSetting <= lastFromFile)
            instead << SettingsInstead(firstSetting, std::min(lastFromFile, kSettingsLines.lastLine), settings.source);
        if (lastFromFile < kSettingsLines.lastLine)
            instead << SettingsInstead(std::max(firstSetting, lastFromFile + 1), kSettingsLines.lastLine, {});
    }
    const QString lead = firstMissing == 1              ? QStringLiteral("Вместо его строк")
                         : firstMissing == kLayoutLines ? QStringLiteral("Вместо неё")
                                                        : QStringLiteral("Вместо недостающих строк");
    text << lead + QStringLiteral(": ") + instead.join(QStringLiteral("; ")) + QLatin1Char('.');
    if (unread)
        text << common::NotOverwrittenNotice(common::kLayoutFile);
    else
        text << QStringLiteral("При закрытии программы файл будет записан целиком.");
    return text.join(QLatin1Char('\n'));
}

// The settings file and the name lists as the settings window's load at start-up found
// them: a settings file not read whole is told where its values were needed, and any
// such file that is there but could not be read is told in any case.
QStringList SettingsFilesNotice(settings::Nastroiki& window, bool settingsLinesMissing, const QString& layoutSource) {
    QStringList notices = window.takeReadNotices();
    const common::LinesRead& settingsRead = window.settingsFileRead().read;
    if (settingsRead.error && (settingsRead.unreadable() || settingsLinesMissing)) {
        QString text = settingsRead.error->message() + QLatin1Char('\n') +
                       (settingsLinesMissing
                            ? QStringLiteral("Настройки, которых нет ни в нём, ни в файле \"%1\", взяты по умолчанию.")
                            : QStringLiteral("Настройки взяты из файла \"%1\"."))
                           .arg(layoutSource);
        if (settingsRead.unreadable())
            text += QLatin1Char('\n') + common::NotOverwrittenNotice(common::kSettingsFile);
        notices << text;
    }
    for (int box = 1; box <= settings::kSignatoryBoxes; ++box)
        if (const common::LinesRead& list = window.listRead(box).read; list.unreadable())
            notices << list.error->message() + QStringLiteral("\nСписок имён этого поля пуст.\n") +
                           common::NotOverwrittenNotice(common::NameListFile(box));
    return notices;
}

// A stored text as a message quotes it: whole when short, else its start and its length,
// so that a line of millions of characters leaves its line number and field in view.
QString Quoted(const QString& text) {
    constexpr qsizetype kShown = 40;
    if (text.size() <= kShown)
        return QStringLiteral("«%1»").arg(text);
    return QStringLiteral("«%1…» (всего знаков: %2)").arg(text.left(kShown)).arg(text.size());
}

}  // namespace

void PutLayoutLines(const QStringList& lines) {
    const int given = std::min<int>(kLayoutLines, static_cast<int>(lines.size()));
    preview::Korrect& store = preview::korrect();
    for (int n = 1; n <= kLayoutLines; ++n) {
        const LayoutPlace place = PlaceOfLayoutLine(n);
        if (place.holder == LayoutHolder::PositionStore)
            store.setText(place.index, n <= given ? lines[n - 1] : DesignSlotText(place.index));
        else if (n <= given)
            settings::nastroiki().setValue(place.index, lines[n - 1]);  // the first touch runs its load
        else
            settings::nastroiki();  // created with its load: the settings file's value stays
    }
}

QStringList GatherLayoutLines() {
    const preview::Korrect& store = preview::korrect();
    QStringList values;
    values.reserve(kLayoutLines);
    for (int n = 1; n <= kLayoutLines; ++n) {
        const LayoutPlace place = PlaceOfLayoutLine(n);
        values.append(place.holder == LayoutHolder::PositionStore ? store.text(place.index)
                                                                  : settings::nastroiki().value(place.index));
    }
    return values;
}

QString StartUpNotice(const common::StoredRead& layout, settings::Nastroiki& window) {
    QStringList notices;
    if (!layout.notice.isEmpty())
        notices << layout.notice;
    const int given = std::min<int>(kLayoutLines, static_cast<int>(layout.read.lines.size()));
    if (layout.read.error) {
        const common::StoredRead& settings = window.settingsFileRead();
        const int settingsGiven = std::min<int>(common::kSettingsValues, static_cast<int>(settings.read.lines.size()));
        notices << MissingLayoutLinesNotice(layout, given + 1, settings, settingsGiven);
    }
    notices << SettingsFilesNotice(window, given < kSettingsLines.lastLine, layout.source);
    if (const QString bad = BadPositionsNotice(layout.source); !bad.isEmpty())
        notices << bad;
    return notices.join(QStringLiteral("\n\n"));
}

QString BadPositionsNotice(const QString& path) {
    struct Bad {
        int line;
        QString text;
    };
    std::vector<Bad> bad;
    const preview::Korrect& store = preview::korrect();
    for (const common::FieldSpec& field : common::kFields) {
        for (const bool isY : {true, false}) {
            const int slot = isY ? field.ySlot : field.xSlot;
            const int max = isY ? preview::PrintVied::kMaxY : preview::PrintVied::kMaxX;
            const QString stored = store.text(slot);
            const preview::SlotPlacement placed = preview::PlacementOf(stored, max);
            const QString axis = isY ? QStringLiteral("Y") : QStringLiteral("X");
            if (!placed.twips)
                bad.push_back(
                    {*LayoutLineOfSlot(slot), QStringLiteral("%1 — не число: поле %2 по %3 остаётся на месте по макету")
                                                  .arg(Quoted(stored))
                                                  .arg(field.number)
                                                  .arg(axis)});
            else if (placed.outOfRange)
                bad.push_back({*LayoutLineOfSlot(slot),
                               QStringLiteral("%1 — вне пределов от 0 до %2: поле %3 по %4 поставлено на %5")
                                   .arg(Quoted(stored))
                                   .arg(max)
                                   .arg(field.number)
                                   .arg(axis)
                                   .arg(*placed.twips)});
        }
    }
    if (bad.empty())
        return {};
    std::sort(bad.begin(), bad.end(), [](const Bad& a, const Bad& b) { return a.line < b.line; });
    QStringList lines{QStringLiteral("В файле \"%1\" не годятся положения полей:").arg(path)};
    for (const Bad& entry : bad)
        lines.append(QStringLiteral("строка %1: %2;").arg(entry.line).arg(entry.text));
    lines.append(QStringLiteral("Строки останутся в файле как есть, пока поле не выбрано или не сдвинуто."));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace app
