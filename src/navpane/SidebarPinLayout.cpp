/*
 * Locates the two top-level headings, collects the pins' rows between them, and turns a drop
 * position into an insertion slot by searching that list.
 */
#include "navpane/SidebarPinLayout.h"

namespace {

bool isHeading(const QList<Place>& places, const QList<int>& depths, int row, const QString& title) {
    return depths.value(row, 0) == 0 && places[row].isSection() && places[row].title == title;
}

}  // namespace

SidebarPinLayout SidebarPinLayout::of(const QList<Place>& places, const QList<int>& depths) {
    SidebarPinLayout layout;
    const int count = int(places.size());
    for (int row = 0; row < count && layout.headerRow < 0; ++row)
        if (isHeading(places, depths, row, QStringLiteral("Quick access"))) layout.headerRow = row;
    layout.endRow = count;
    for (int row = layout.headerRow + 1; row < count; ++row)
        if (isHeading(places, depths, row, QStringLiteral("Locations"))) {
            layout.endRow = row;
            break;
        }
    for (int row = layout.headerRow + 1; row < layout.endRow; ++row)
        if (depths.value(row, 0) == 0 && !places[row].isSection()) layout.rootRows.append(row);
    return layout;
}

std::optional<SidebarPinLayout::Target> SidebarPinLayout::target(int above) const {
    if (rootRows.isEmpty() || above < headerRow || above > endRow) return std::nullopt;
    // With pins at rows 2 and 5 and endRow 7, a drop above row 3 gives slot 1 and row 5, so it
    // lands after the first pin's subfolders. Above row 6 no pin matches, which gives slot 2 and
    // row 7.
    for (int i = 0; i < rootRows.size(); ++i)
        if (rootRows[i] >= above) return Target{i, rootRows[i]};
    return Target{int(rootRows.size()), endRow};
}
