#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QSet>

#include "chrome/Palette.h"
#include "explorer/Entry.h"
#include "explorer/FileIcons.h"

namespace {

TEST(FileIcons, TheDesktopsThemeWinsAndOursFillsIn) {
    const QSet<QString> all = {"breeze-dark", "breeze", "Adwaita", "Papirus"};
    const QSet<QString> lightOnly = {"breeze", "Adwaita"};
    struct Case {
        QString desktop;
        QSet<QString> installed;
        QString theme;
        QString fallback;
    } cases[] = {
        {"", all, "breeze-dark", ""},
        {"hicolor", all, "breeze-dark", ""},
        {"Papirus", all, "Papirus", "breeze-dark"},
        {"Adwaita", all, "Adwaita", "breeze-dark"},
        {"Gone", all, "breeze-dark", ""},
        {"", lightOnly, "breeze", ""},
        {"Papirus", {"Adwaita", "Papirus"}, "Papirus", "Adwaita"},
    };
    for (const Case& c : cases) {
        const IconThemeChoice choice = chooseIconTheme(c.desktop, [&](const QString& name) { return c.installed.contains(name); });
        EXPECT_EQ(choice.theme, c.theme) << c.desktop.toStdString();
        EXPECT_EQ(choice.fallback, c.fallback) << c.desktop.toStdString();
    }
}

TEST(FileIcons, FamiliesOfTypes) {
    const std::pair<const char*, IconFamily> cases[] = {
        {"image/png", IconFamily::image},
        {"audio/mpeg", IconFamily::audio},
        {"video/mp4", IconFamily::video},
        {"text/plain", IconFamily::text},
        {"text/x-c++src", IconFamily::text},
        {"application/zip", IconFamily::archive},
        {"application/x-compressed-tar", IconFamily::archive},
        {"application/pdf", IconFamily::document},
        {"application/vnd.oasis.opendocument.text", IconFamily::document},
        {"application/octet-stream", IconFamily::generic},
        {"", IconFamily::generic},
    };
    for (const auto& [type, family] : cases) EXPECT_EQ(iconFamily(type), family) << type;
}

// Every type gets a picture: from the theme when it has one, else drawn; each family's drawn
// picture is its own.
TEST(FileIcons, EveryTypeHasAPicture) {
    for (const char* type : {"image/png", "application/pdf", "text/x-c++src", "audio/ogg", "application/x-tarnwell-unknown", ""})
        EXPECT_FALSE(iconForType(type).pixmap(18, 18).isNull()) << type;
    QSet<QByteArray> pictures;
    for (IconFamily family : {IconFamily::generic, IconFamily::image, IconFamily::audio, IconFamily::video,
                              IconFamily::text, IconFamily::archive, IconFamily::document}) {
        const QImage image = drawnIcon(family).pixmap(18, 18).toImage();
        pictures.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(pictures.size(), 7);

    Entry folder;
    folder.directory = true;
    folder.url = QUrl::fromLocalFile("/tmp/x");
    EXPECT_EQ(iconForEntry(folder).cacheKey(), folderIcon().cacheKey()) << "a folder is the program's own glyph";
}

}  // namespace
