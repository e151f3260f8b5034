#pragma once

#include <QString>
#include <QUrl>

// One row of the navigation pane: title, location and symbol name. The symbol "#section"
// marks a row that is no location: a heading or a placeholder of the folder tree.
struct Place {
    QString title;
    QUrl url;
    QString symbol;

    bool isSection() const { return symbol == QLatin1String("#section"); }
    friend bool operator==(const Place&, const Place&) = default;
};
