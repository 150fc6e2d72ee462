// The name-list rule on plain lists: the whole-text search that ignores letter case and
// starts after entry 0, and the duplicate removal checked against its stated outcome.

#include "settings/SignatoryNames.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>

using settings::FindNameExact;
using settings::RemoveDuplicateNames;

namespace {

// What the removal must leave: entry 0's name once, at entry 0; every other name once,
// at its last occurrence and in that form; empty entries where they were; order kept.
QStringList ExpectedAfterRemoval(const QStringList& list) {
    QStringList kept;
    for (int i = 0; i < list.size(); ++i) {
        const QString& name = list[i];
        bool keep = true;
        if (!name.isEmpty() && i > 0) {
            if (settings::SameName(name, list[0]))
                keep = false;
            for (int j = i + 1; j < list.size() && keep; ++j)
                if (settings::SameName(name, list[j]))
                    keep = false;
        }
        if (keep)
            kept.append(name);
    }
    return kept;
}

// Empty when the removal leaves the stated outcome, else what it left instead.
QString RemovalMismatch(const QStringList& list) {
    QStringList removed = list;
    RemoveDuplicateNames(removed);
    const QStringList expected = ExpectedAfterRemoval(list);
    if (removed == expected)
        return {};
    return QStringLiteral("[%1] gave [%2], expected [%3]").arg(list.join(','), removed.join(','), expected.join(','));
}

}  // namespace

class TestSignatoryNames : public QObject {
    Q_OBJECT
private slots:
    void findNameExact_data() {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("found");
        QTest::newRow("empty list") << QStringList{} << "A" << -1;
        QTest::newRow("one entry") << QStringList{"A"} << "a" << 0;
        QTest::newRow("after entry 0 first") << QStringList{"A", "B", "a"} << "A" << 2;
        QTest::newRow("entry 0 last") << QStringList{"A", "B", "C"} << "a" << 0;
        QTest::newRow("first of the later copies") << QStringList{"X", "b", "B"} << "B" << 1;
        QTest::newRow("part of an entry") << QStringList{"Иванов И.", "Петров"} << "Иванов" << -1;
        QTest::newRow("a blank more") << QStringList{"Иванов", "Петров "} << "Петров" << -1;
        QTest::newRow("Russian case") << QStringList{"x", "ИВАНОВА ЁЛКА"} << "иванова ёлка" << 1;
        QTest::newRow("Kazakh case") << QStringList{"x", "ӘҒҚҢӨҰҮҺІ"} << "әғқңөұүһі" << 1;
        QTest::newRow("Kazakh name") << QStringList{"x", "Әбілқайыр Ұлы"} << "әбілқайыр ұлы" << 1;
        QTest::newRow("Latin look-alike is another letter") << QStringList{"x", "Aлма"} << "Алма" << -1;
        QTest::newRow("no empty name matches a name") << QStringList{"A", "B"} << "" << -1;
    }
    void findNameExact() {
        QFETCH(QStringList, list);
        QFETCH(QString, name);
        QFETCH(int, found);
        QCOMPARE(FindNameExact(list, name), found);
    }

    // Every list of up to six entries over a few names that clash in case, empty entries
    // included: the loop must leave exactly the stated outcome.
    void removalLeavesTheStatedOutcome() {
        const QStringList alphabet{"A", "a", "B", "b", "C", ""};
        QStringList list;
        int checked = 0;
        std::function<void(int)> grow = [&](int left) {
            if (const QString mismatch = RemovalMismatch(list); !mismatch.isEmpty())
                QFAIL(qPrintable(mismatch));
            ++checked;
            if (left == 0)
                return;
            for (const QString& name : alphabet) {
                list.append(name);
                grow(left - 1);
                list.removeLast();
            }
        };
        grow(6);
        QVERIFY(checked > 50000);
    }

    // Letters whose case-blind equality is easy to get wrong with a folded key: the
    // Kelvin sign, the three sigmas, sharp s, dotted and dotless i, a pair outside the
    // 16-bit range, Kazakh letters. Random lists of names made of them.
    void removalKeepsItsOutcomeForHardLetters() {
        const QStringList letters{"k",
                                  "K",
                                  QStringLiteral("\u212A"),
                                  QStringLiteral("σ"),
                                  QStringLiteral("ς"),
                                  QStringLiteral("Σ"),
                                  QStringLiteral("ß"),
                                  QStringLiteral("\u1E9E"),
                                  "ss",
                                  QStringLiteral("İ"),
                                  "i",
                                  "I",
                                  QStringLiteral("ı"),
                                  QStringLiteral("\U00010400"),
                                  QStringLiteral("\U00010428"),
                                  QStringLiteral("Ә"),
                                  QStringLiteral("ә"),
                                  ""};
        QRandomGenerator random(20261215);
        for (int round = 0; round < 3000; ++round) {
            QStringList list;
            const int length = random.bounded(1, 9);
            for (int i = 0; i < length; ++i) {
                QString name;
                const int parts = random.bounded(0, 3);
                for (int j = 0; j < parts; ++j)
                    name += letters[random.bounded(static_cast<int>(letters.size()))];
                list.append(name);
            }
            if (const QString mismatch = RemovalMismatch(list); !mismatch.isEmpty())
                QFAIL(qPrintable(mismatch));
        }
    }

    void addingTheBoxName_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("empty name adds nothing") << QStringList{"A", "", "A"} << "" << QStringList{"A", "", "A"};
        QTest::newRow("empty entries stay") << QStringList{"A", "", "B", ""} << "a" << QStringList{"A", "", "B", ""};
        QTest::newRow("empty entry before a moved name")
            << QStringList{"A", "B", "", "C"} << "b" << QStringList{"A", "", "C", "b"};
        QTest::newRow("kept as entered") << QStringList{"A"} << "  b " << QStringList{"A", "  b "};
    }
    void addingTheBoxName() {
        QFETCH(QStringList, stored);
        QFETCH(QString, name);
        QFETCH(QStringList, written);
        QCOMPARE(settings::WithSignatoryName(stored, name), written);
    }
};

QTEST_GUILESS_MAIN(TestSignatoryNames)
#include "tst_signatory_names.moc"
