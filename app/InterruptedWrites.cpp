/*
 * Gives back old bytes to each stored file a write left cut off, then removes leftovers; notices
 * are joined by blank lines, empty when none.
 */
#include "app/InterruptedWrites.h"

#include "common/StoredFiles.h"
#include "common/StoredText.h"

#include <QStringList>

namespace app {

QString RestoreInterruptedWrites() {
    QStringList told;
    for (const QString& path : common::StoredFilePaths())
        if (const auto notice = common::RestoreInterruptedWrite(path))
            told << *notice;
    common::RemoveWriteLeftovers();
    return told.join(QStringLiteral("\n\n"));
}

}  // namespace app
