#include "settings/Nastroiki.h"

#include "common/OnDemandWindow.h"
#include "common/Paths.h"
#include "common/SortedCombo.h"
#include "common/StoredText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>

namespace settings {

namespace {
common::OnDemandWindow<Nastroiki>& Window() {
    static common::OnDemandWindow<Nastroiki> window;
    return window;
}
}  // namespace

QString DesignText(int box) {
    switch (box) {
    case 5: return QStringLiteral("5 (отлично)");
    case 6: return QStringLiteral("4 (хорошо)");
    case 7: return QStringLiteral("3 (удовлетв)");
    case 8: return QStringLiteral("5 (үздік)");
    case 9: return QStringLiteral("4 (жақсы)");
    case 10: return QStringLiteral("3 (қанағат)");
    default: return {};
    }
}

QString SignatoryListReadPath(int box) { return QStringLiteral("Bazy\\%1.txt").arg(box + 2); }

Nastroiki::Nastroiki() {
    setObjectName(QStringLiteral("Nastroiki"));
    setWindowTitle(QStringLiteral("Настройки текста"));
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < 10; ++i) {
        auto* edit = new QLineEdit(DesignText(i + 1), this);
        edit->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        grid->addWidget(edit, i % 5, i / 5);
        mTexts[i] = edit;
    }
    for (int i = 0; i < kSignatoryBoxes; ++i) {
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("Combo%1").arg(i + 1));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        grid->addWidget(box, 5 + i % 3, i / 3);
        mCombos[i] = box;
    }
}

void Nastroiki::load() {
    for (int box = 1; box <= kSignatoryBoxes; ++box)
        loadSignatoryNameList(box, common::WorkingFile(SignatoryListReadPath(box)));
    // A missing or short file leaves the design texts for the values it does not give.
    const common::LinesRead read = common::ReadAllLines(common::ProgramFile(QString::fromLatin1(kSettingsFile)));
    const int count = std::min<int>(kSettingsValues, static_cast<int>(read.lines.size()));
    for (int n = 1; n <= count; ++n)
        setValue(n, read.lines[n - 1]);
}

QString Nastroiki::value(int n) const {
    return n <= 10 ? mTexts[n - 1]->text() : mCombos[n - 11]->currentText();
}

void Nastroiki::setValue(int n, const QString& text) {
    if (n <= 10)
        mTexts[n - 1]->setText(text);
    else
        mCombos[n - 11]->setEditText(text);
}

QLineEdit& Nastroiki::text(int box) const { return *mTexts[box - 1]; }
QComboBox& Nastroiki::combo(int box) const { return *mCombos[box - 1]; }

void Nastroiki::loadSignatoryNameList(int box, const QString& path) {
    QStringList& list = mLists[box - 1];
    QComboBox& combo = *mCombos[box - 1];
    list.clear();
    // An absent list file gives an empty list, without a message.
    const common::LinesRead read = common::ReadAllLines(path);
    if (!read.error)
        list = read.lines;
    combo.clear();
    combo.setEditText(QString());
    for (const QString& name : list)
        common::AddSortedItem(combo, name);
}

Nastroiki& nastroiki() { return Window().get(); }
bool nastroikiExists() { return Window().exists(); }

}  // namespace settings
