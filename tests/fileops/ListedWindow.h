#pragma once

// Helpers for tests that drive a real window through its own listing, and stand in for the
// navigation pane's places until that pane lists its own.

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QStandardItemModel>

#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "navpane/PlacesTable.h"

inline void showListing(Explorer& window) { window.refresh(); }

// Selects the rows of the named items of the listing (replacing the selection).
inline void selectNames(Explorer& window, const QStringList& names) {
    QItemSelectionModel* selection = window.table->selectionModel();
    selection->clearSelection();
    for (int row = 0; row < window.entries.size(); ++row) {
        if (!names.contains(window.entries[row].name())) continue;
        selection->select(window.table->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

inline int rowOf(const Explorer& window, const QString& name) {
    for (int row = 0; row < window.entries.size(); ++row)
        if (window.entries[row].name() == name) return row;
    return -1;
}

// The navigation pane's rows when the window has none of its own yet.
inline void showPlaces(Explorer& window, const QList<Place>& places) {
    if (window.sidebar->model()) return;
    window.places = places;
    auto* model = new QStandardItemModel(window.sidebar);
    for (const Place& place : places) model->appendRow(new QStandardItem(place.title));
    window.sidebar->setModel(model);
}

inline int placeRow(const Explorer& window, bool heading) {
    for (int row = 0; row < window.places.size(); ++row) {
        const bool isHeading = window.places[row].symbol == QLatin1String("#section");
        if (isHeading == heading && (heading || window.places[row].url.isLocalFile())) return row;
    }
    return -1;
}
