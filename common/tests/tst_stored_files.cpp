// The stored files as a folder of real files holds them: a file that is there but cannot
// be read is never written over and its writes go beside it; once both can be read the
// newer is taken (a name list takes both) and the next write of the file itself removes
// the one beside it; and the temporary files of killed replacements go at start-up, but
// nothing that only looks like one.

#include "common/Paths.h"
#include "common/StoredFiles.h"

#include "tests/support/ProgramFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace common;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

QDateTime At(int day, int hour, int minute) { return QDateTime(QDate(2026, 12, day), QTime(hour, minute, 0)); }

bool SetModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// What stands at the path: its kind, and a regular file's size.
QString Describe(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("<nothing>");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("fifo");
    return QStringLiteral("file of %1 bytes").arg(info.st_size);
}

}  // namespace

class StoredFilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mDir;

    QString bazy(const QString& name) const { return mDir->filePath(QStringLiteral("Bazy/") + name); }
    // The stored file's path in the test's Bazy, and the file beside it, written out by hand.
    QString pathOf(const StoredFileSpec& file) const {
        return bazy(QFileInfo(QString::fromLatin1(file.name)).fileName());
    }
    QString besideOf(const StoredFileSpec& file) const {
        return pathOf(file).replace(QStringLiteral(".txt"), QStringLiteral("-new.txt"));
    }
    // A message written with "B/" for the test's Bazy.
    QString inBazy(QString text) const { return text.replace(QStringLiteral("\"B/"), '"' + bazy({})); }

    // Something in the file's place that a read refuses: a folder, a FIFO, a link to an
    // endless device, a file of 16 MB and a byte.
    void refuse(const QString& path, const QString& kind) {
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else if (kind == "/dev/zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1\r\n2\r\n3\r\n");
            QVERIFY(file.resize((16 << 20) + 1));  // sparse
        }
    }

private slots:
    void init() {
        ForgetStoredFileReads();  // each test is a new run
        mDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(mDir->path()).mkdir(QStringLiteral("Bazy")));
        SetProgramFolder(mDir->path());
        QVERIFY(QDir::setCurrent(mDir->path()));
    }

    // The file is left as it is, whatever it holds; its writes and reads go to the file
    // beside it, the user told once of each.
    void aFileThatCannotBeReadIsWrittenBeside_data() {
        QTest::addColumn<int>("which");  // in the list of stored files
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("written");  // what the first write beside it tells
        QTest::addColumn<QString>("taken");    // what the next run's read tells
        QTest::newRow("layout file, a folder")
            << 0 << "folder"
            << "на месте файла — папка"
            << "Файл \"B/1.txt\" не читается, и программа его не перезаписала: расположение полей и настройки "
               "записаны в файл \"B/1-new.txt\". Пока \"B/1.txt\" не читается, программа берёт их оттуда; когда его "
               "снова можно будет прочитать, программа возьмёт более новый из двух файлов."
            << "Файл \"B/1.txt\" не прочитан: на месте файла — папка.\n"
               "Расположение полей и настройки взяты из файла \"B/1-new.txt\", куда программа записала их, пока "
               "\"B/1.txt\" не читался.\n"
               "Файл \"B/1.txt\" программа не перезапишет: при закрытии программы расположение полей и настройки "
               "снова будут записаны в файл \"B/1-new.txt\".";
        QTest::newRow("text format file, a FIFO")
            << 1 << "fifo"
            << "это не обычный файл, а устройство, канал или сокет"
            << "Файл \"B/2.txt\" не читается, и программа его не перезаписала: шрифт, начертание и размер записаны в "
               "файл \"B/2-new.txt\". Пока \"B/2.txt\" не читается, программа берёт их оттуда; когда его снова можно "
               "будет прочитать, программа возьмёт более новый из двух файлов."
            << "Файл \"B/2.txt\" не прочитан: это не обычный файл, а устройство, канал или сокет.\n"
               "Шрифт, начертание и размер взяты из файла \"B/2-new.txt\", куда программа записала их, пока "
               "\"B/2.txt\" не читался.\n"
               "Файл \"B/2.txt\" программа не перезапишет: при закрытии окна «Настройка теста» шрифт, начертание "
               "и размер снова будут записаны в файл \"B/2-new.txt\".";
        QTest::newRow("settings file, over 16 MB")
            << 2 << "16 MB + 1"
            << "файл больше 16 МБ, такой файл программа не читает"
            << "Файл \"B/9.txt\" не читается, и программа его не перезаписала: настройки записаны в файл "
               "\"B/9-new.txt\". Пока \"B/9.txt\" не читается, программа берёт их оттуда; когда его снова можно "
               "будет прочитать, программа возьмёт более новый из двух файлов."
            << "Файл \"B/9.txt\" не прочитан: файл больше 16 МБ, такой файл программа не читает.\n"
               "Настройки взяты из файла \"B/9-new.txt\", куда программа записала их, пока \"B/9.txt\" не читался.\n"
               "Файл \"B/9.txt\" программа не перезапишет: при закрытии окна настроек настройки снова будут записаны "
               "в файл \"B/9-new.txt\".";
        QTest::newRow("director's name list, a link to /dev/zero")
            << 3 << "/dev/zero"
            << "это не обычный файл, а устройство, канал или сокет"
            << "Файл \"B/3.txt\" не читается, и программа его не перезаписала: список имён записан в файл "
               "\"B/3-new.txt\". Пока \"B/3.txt\" не читается, программа берёт его оттуда; когда его снова можно "
               "будет прочитать, программа соединит оба списка."
            << "Файл \"B/3.txt\" не прочитан: это не обычный файл, а устройство, канал или сокет.\n"
               "Список имён взят из файла \"B/3-new.txt\", куда программа записала его, пока \"B/3.txt\" не "
               "читался.\n"
               "Файл \"B/3.txt\" программа не перезапишет: при закрытии окна настроек список имён снова будет "
               "записан в файл \"B/3-new.txt\".";
    }
    void aFileThatCannotBeReadIsWrittenBeside() {
        QFETCH(int, which);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(QString, written);
        QFETCH(QString, taken);
        const StoredFileSpec& file = kStoredFiles[which];
        const QString path = pathOf(file);
        const QString beside = besideOf(file);
        refuse(path, kind);
        if (QTest::currentTestFailed())
            return;
        const QString before = Describe(path);

        const StoredRead first = ReadStoredFile(file, 3);
        QVERIFY(first.refused);
        QCOMPARE(first.source, path);
        QCOMPARE(first.ownError->message(), QStringLiteral("Файл \"%1\": %2").arg(path, reason));
        QCOMPARE(first.notice, QString());  // the reader tells what stands instead
        QCOMPARE(StoredWritePath(file), beside);

        const StoredWrite write = WriteStoredFile(file, {"Школа №7", "", "Қасымова Ғ."});
        QVERIFY(!write.error);
        QCOMPARE(write.notice, inBazy(written));
        QCOMPARE(ReadBytes(beside), QByteArray::fromHex("d8eaeeebe020b9370d0a0d0a8de0f1fbeceee2e020aa2e0d0a"));
        QCOMPARE(Describe(path), before);
        // Told once: the same write again says nothing.
        QCOMPARE(WriteStoredFile(file, {"Школа №7", "", "Қасымова Ғ."}).notice, QString());

        // Read from there; the write has told so in this run, the next run's first read tells.
        const StoredRead next = ReadStoredFile(file, 3);
        QCOMPARE(next.source, beside);
        QCOMPARE(next.read.lines, QStringList({"Школа №7", "", "Қасымова Ғ."}));
        QVERIFY(next.refused);
        QCOMPARE(next.notice, QString());
        ForgetStoredFileReads();
        const StoredRead nextRun = ReadStoredFile(file, 3);
        QCOMPARE(nextRun.source, beside);
        QCOMPARE(nextRun.notice, inBazy(taken));
        QCOMPARE(ReadStoredFile(file, 3).notice, QString());
        QCOMPARE(StoredWritePath(file), beside);
        QCOMPARE(Describe(path), before);
    }

    // Both can be read: a record takes the newer by its file time (the file itself where
    // both have the same), a list the names of both; the next write of the file itself,
    // read back whole, removes the file beside it.
    void bothReadableTheNewerIsTakenUntilTheNextWrite_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QDateTime>("fileTime");
        QTest::addColumn<QDateTime>("besideTime");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("notice");
        const QString when = QStringLiteral(
            "\nПри закрытии окна настроек настройки будут записаны в файл \"B/9.txt\", а файл \"B/9-new.txt\" будет "
            "удалён.");
        const QString lead = QStringLiteral(
            "Рядом с файлом \"B/9.txt\" лежит файл \"B/9-new.txt\", куда программа записывала настройки, пока "
            "\"B/9.txt\" не читался. Теперь читаются оба, и взят более новый: ");
        QTest::newRow("the file beside it newer")
            << 2 << At(1, 9, 0) << At(2, 10, 30) << QStringList{"beside 1", "beside 2"}
            << lead + "\"B/9-new.txt\" (изменён 02.12.2026 10:30:00; \"B/9.txt\" изменён 01.12.2026 09:00:00)." + when;
        QTest::newRow("the file itself newer")
            << 2 << At(3, 8, 15) << At(2, 10, 30) << QStringList{"file 1", "file 2"}
            << lead + "\"B/9.txt\" (изменён 03.12.2026 08:15:00; \"B/9-new.txt\" изменён 02.12.2026 10:30:00)." + when;
        QTest::newRow("both of the same time")
            << 2 << At(2, 10, 30) << At(2, 10, 30) << QStringList{"file 1", "file 2"}
            << lead + "\"B/9.txt\" (изменён 02.12.2026 10:30:00; \"B/9-new.txt\" изменён 02.12.2026 10:30:00)." + when;
        QTest::newRow("a name list, the file beside it newer")
            << 3 << At(1, 9, 0) << At(2, 10, 30) << QStringList{"file 1", "file 2", "beside 1", "beside 2"}
            << QStringLiteral(
                   "Рядом с файлом \"B/3.txt\" лежит файл \"B/3-new.txt\", куда программа записывала "
                   "список имён, пока \"B/3.txt\" не читался. Теперь читаются оба, и в списке имена из "
                   "обоих.\n"
                   "При закрытии окна настроек список имён будет записан в файл \"B/3.txt\", а файл "
                   "\"B/3-new.txt\" будет удалён.");
        QTest::newRow("a name list, the file itself newer")
            << 3 << At(3, 8, 15) << At(2, 10, 30) << QStringList{"file 1", "file 2", "beside 1", "beside 2"}
            << QStringLiteral(
                   "Рядом с файлом \"B/3.txt\" лежит файл \"B/3-new.txt\", куда программа записывала "
                   "список имён, пока \"B/3.txt\" не читался. Теперь читаются оба, и в списке имена из "
                   "обоих.\n"
                   "При закрытии окна настроек список имён будет записан в файл \"B/3.txt\", а файл "
                   "\"B/3-new.txt\" будет удалён.");
    }
    void bothReadableTheNewerIsTakenUntilTheNextWrite() {
        QFETCH(int, which);
        QFETCH(QDateTime, fileTime);
        QFETCH(QDateTime, besideTime);
        QFETCH(QStringList, lines);
        QFETCH(QString, notice);
        const StoredFileSpec& file = kStoredFiles[which];
        const QString path = pathOf(file);
        const QString beside = besideOf(file);
        QVERIFY(WriteBytes(path, "file 1\r\nfile 2\r\n"));
        QVERIFY(WriteBytes(beside, "beside 1\r\nbeside 2\r\n"));
        QVERIFY(SetModified(path, fileTime));
        QVERIFY(SetModified(beside, besideTime));

        const StoredRead read = ReadStoredFile(file);
        QCOMPARE(read.read.lines, lines);
        QVERIFY(!read.refused);
        QVERIFY(!read.ownError);
        QCOMPARE(read.notice, inBazy(notice));
        QVERIFY(BesideWaiting(file));
        QCOMPARE(StoredWritePath(file), path);
        QCOMPARE(ReadStoredFile(file).notice, QString());  // told once

        const StoredWrite write = WriteStoredFile(file, {"kept 1", "kept 2"});
        QVERIFY(!write.error);
        QCOMPARE(write.notice, QString());
        QCOMPARE(ReadBytes(path), QByteArray("kept 1\r\nkept 2\r\n"));
        QVERIFY(!QFileInfo::exists(beside));
        QVERIFY(!BesideWaiting(file));
        const StoredRead after = ReadStoredFile(file);
        QCOMPARE(after.read.lines, QStringList({"kept 1", "kept 2"}));
        QCOMPARE(after.notice, QString());
    }

    // Where the file itself has gone (removed to mend it), the file beside it is taken,
    // and the next write puts it back in its place.
    void aMissingFileTakesTheFileBesideIt() {
        const QString beside = bazy(QStringLiteral("1-new.txt"));
        QVERIFY(WriteBytes(beside, "3001\r\n3002\r\n"));
        const StoredRead read = ReadStoredFile(kLayoutFile, 2);
        QCOMPARE(read.source, beside);
        QCOMPARE(read.read.lines, QStringList({"3001", "3002"}));
        QVERIFY(read.ownError);
        QVERIFY(!read.refused);
        QCOMPARE(read.notice,
                 QStringLiteral("Файла \"%1\" нет. Расположение полей и настройки взяты из файла \"%2\", куда "
                                "программа записала их, пока \"%1\" не читался.\n"
                                "При закрытии программы расположение полей и настройки будут записаны в файл \"%1\", "
                                "а файл \"%2\" будет удалён.")
                     .arg(bazy(QStringLiteral("1.txt")), beside));
        QVERIFY(!WriteStoredFile(kLayoutFile, {"3001", "3050"}).error);
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), QByteArray("3001\r\n3050\r\n"));
        QVERIFY(!QFileInfo::exists(beside));
    }

    // A file beside it that cannot be read itself is passed over and kept.
    void aFileBesideItThatCannotBeReadIsKept() {
        QVERIFY(WriteBytes(bazy(QStringLiteral("9.txt")), "file\r\n"));
        refuse(bazy(QStringLiteral("9-new.txt")), QStringLiteral("folder"));
        const StoredRead read = ReadStoredFile(kSettingsFile, 1);
        QCOMPARE(read.read.lines, QStringList{"file"});
        QCOMPARE(read.notice, QString());
        QVERIFY(!BesideWaiting(kSettingsFile));
        QVERIFY(!WriteStoredFile(kSettingsFile, {"new"}).error);
        QCOMPARE(Describe(bazy(QStringLiteral("9-new.txt"))), QStringLiteral("folder"));
    }

    // The temporary files of the program's own replacements are removed from its data
    // folder, and the working folder's where that is the same folder; nothing else.
    void leftoversOfKilledWritesGo() {
        const QStringList leftovers{"1.txt.AbC123",     "9.txt.zzzzzz",     "2.txt.QWERTY",
                                    "1-new.txt.q1w2e3", "8-new.txt.000000", "3.txt.Xy12Ab"};
        const QStringList lookAlikes{"1.txt.bak",    "1.txt.ABCDEFG", "1.txt.ABCDE",      "1.txt.AB-DEF",
                                     "1.TXT.abcdef", "10.txt.abcdef", "notes.txt.abcdef", "x1.txt.abcdef",
                                     "1.txt",        "1-new.txt",     "1.txt.abcdef.txt"};
        for (const QString& name : leftovers + lookAlikes)
            QVERIFY(WriteBytes(bazy(name), "kept?\r\n"));
        QVERIFY(QDir().mkpath(bazy(QStringLiteral("9.txt.ABCDEF"))));
        QVERIFY(QFile::link(bazy(QStringLiteral("1.txt")), bazy(QStringLiteral("2.txt.ABCDEF"))));
        RemoveWriteLeftovers();
        for (const QString& name : leftovers)
            QVERIFY2(!QFileInfo::exists(bazy(name)), qPrintable(name));
        for (const QString& name : lookAlikes)
            QVERIFY2(ReadBytes(bazy(name)) == "kept?\r\n", qPrintable(name));
        QCOMPARE(Describe(bazy(QStringLiteral("9.txt.ABCDEF"))), QStringLiteral("folder"));
        QCOMPARE(Describe(bazy(QStringLiteral("2.txt.ABCDEF"))), QStringLiteral("link to ") + bazy("1.txt"));

        // A working folder of its own may be another copy's: its leftovers stay.
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkdir(QStringLiteral("Bazy")));
        const QString theirs = elsewhere.filePath(QStringLiteral("Bazy/3.txt.Xy12Ab"));
        QVERIFY(WriteBytes(theirs, "theirs\r\n"));
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        RemoveWriteLeftovers();
        QCOMPARE(ReadBytes(theirs), QByteArray("theirs\r\n"));
        QVERIFY(QDir::setCurrent(mDir->path()));
    }
};

QTEST_GUILESS_MAIN(StoredFilesTest)
#include "tst_stored_files.moc"
