#include "app/InterruptedWrites.h"

#include "app/LayoutFile.h"
#include "common/Paths.h"
#include "common/StoredText.h"
#include "settings/Nastroiki.h"
#include "text_format/TextFormat.h"

#include <QStringList>

namespace app {

QString RestoreInterruptedWrites() {
    QStringList paths{common::ProgramFile(QString::fromLatin1(kLayoutFile)),
                      common::ProgramFile(QString::fromLatin1(kLayoutBesideFile)),
                      common::ProgramFile(QString::fromLatin1(settings::kSettingsFile)),
                      common::ProgramFile(QString::fromLatin1(text_format::kTextFormatFile))};
    for (int box = 1; box <= settings::kSignatoryBoxes; ++box)
        paths << common::WorkingFile(settings::SignatoryListWritePath(box));
    QStringList told;
    for (const QString& path : paths)
        if (const auto notice = common::RestoreInterruptedWrite(path))
            told << *notice;
    return told.join(QStringLiteral("\n\n"));
}

}  // namespace app
