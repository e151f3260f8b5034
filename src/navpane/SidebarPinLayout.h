#pragma once

#include <QList>

#include <optional>

#include "navpane/Place.h"

// Where the pins stand among the navigation pane's rows, made afresh from the rows whenever it
// is needed. The n-th entry of `rootRows` is the row of the store's n-th pin; the rows of an
// expanded pin's subfolders lie between them but are not in the list.
struct SidebarPinLayout {
    int headerRow = -1;    // the "Quick access" heading; -1 when there is none
    QList<int> rootRows;   // the pins' own rows, in table order
    int endRow = 0;        // the "Locations" heading after it, else the number of rows

    static SidebarPinLayout of(const QList<Place>& places, const QList<int>& depths);

    // A drop shown above table row `row`: the insertion slot among the pins and the row above
    // which the drop line goes. None when such a drop is no pin position.
    struct Target {
        int slot;
        int row;
        friend bool operator==(const Target&, const Target&) = default;
    };
    std::optional<Target> target(int above) const;
};
