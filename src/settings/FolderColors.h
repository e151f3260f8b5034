#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The colours users give folders, kept as one dictionary in the standard user defaults under
// "folder.colors.v1" (folder key -> "#RRGGBB"). Nothing is held in memory: every lookup reads
// the stored dictionary, so any view can ask for each folder it draws and a change made in one
// window is seen by every other at its next paint.
class FolderColors {
public:
    static constexpr const char* storageKey = "folder.colors.v1";

    static FolderColors& shared();

    // "#RRGGBB" for text that stands for a colour (blanks around it and any "#" ignored, digits
    // in either case), none for anything else.
    static std::optional<QString> normalize(const QString& text);
    // The sRGB colour of a colour text; text that does not parse is black. Never fails.
    static QColor color(const QString& text);
    // The key a folder's colour is stored under: "android:" and the path for a phone location,
    // else the standardized path.
    static QString folderKey(const QUrl& url);

    std::optional<QString> hex(const QUrl& url) const;
    // Gives every folder of the list the colour text (none takes their colours away), saves the
    // whole dictionary and redraws every open window. False when the colours did not reach the
    // settings file (another instance kept it locked past the wait, or it could not be written),
    // which the caller tells the user: they would be gone at the next start.
    bool set(const std::optional<QString>& hex, const QList<QUrl>& urls);
    // The glyph for the folder: the shared default glyph itself when it has no colour, else a
    // glyph of the same 20 by 18 size in its colour.
    QIcon icon(const QUrl& url) const;

    // The three shades of a coloured glyph: the back and its tab, the front, the strip of light.
    struct Shades {
        QColor back, front, strip;
    };
    static Shades shades(const QColor& colour);

private:
    FolderColors() = default;
};
