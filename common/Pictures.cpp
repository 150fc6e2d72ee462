/*
 * Renders the button pictures and the window icon from SVG files built into the program's
 * resources, registering those resources once before the first render. Picture finds a file by its
 * id's position in a table that must follow the PictureId order, and ProgramIcon draws one SVG at
 * several sizes.
 */
#include "common/Pictures.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

// Q_INIT_RESOURCE must stand outside any namespace. A static library's resources are
// dropped by the linker unless something calls their initialiser.
static void InitPictureResources() {
    // The static's initialiser runs only on the first call, so the resources are registered once
    // however many renders follow.
    static const bool done = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)done;
}

namespace common {
namespace {

constexpr std::array<const char*, kPictureCount> kPictureFiles{
    ":/pictures/format_and_preview_normal.svg",
    ":/pictures/format_and_preview_hover.svg",
    ":/pictures/open_data_normal.svg",
    ":/pictures/open_data_hover.svg",
    ":/pictures/preview_normal.svg",
    ":/pictures/preview_hover.svg",
    ":/pictures/settings_normal.svg",
    ":/pictures/settings_hover.svg",
    ":/pictures/help_normal.svg",
    ":/pictures/help_hover.svg",
    ":/pictures/print_normal.svg",
    ":/pictures/print_hover.svg",
    ":/pictures/format_normal.svg",
    ":/pictures/format_hover.svg",
    ":/pictures/install_normal.svg",
    ":/pictures/install_hover.svg",
};
// Only the count is checked here; the table's order must match PictureId by hand.
static_assert(static_cast<int>(PictureId::InstallHover) + 1 == kPictureCount);

QPixmap RenderSvg(const QString& resource, int pixels) {
    InitPictureResources();
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    // A resource that fails to load leaves the pixmap fully transparent instead of failing.
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    return QPixmap::fromImage(image);
}

}  // namespace

QPixmap Picture(PictureId id) {
    return RenderSvg(QString::fromLatin1(kPictureFiles[static_cast<std::size_t>(id)]), kPicturePixels);
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int pixels : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(RenderSvg(QStringLiteral(":/pictures/program.svg"), pixels));
    return icon;
}

}  // namespace common
