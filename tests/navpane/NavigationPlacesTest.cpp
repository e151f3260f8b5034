/*
 * Checks the contents and order of the navigation pane's rows, and the arithmetic of drops among
 * its pins, without opening a window. The first tests pass a home folder, pins, volumes and a
 * phone flag to plain functions and compare the returned places by title, address and symbol. Pin
 * titles depend on the other pins and on the folders the desktop assigns to roles, so those lists
 * are passed in together. The layout test then takes finished rows with their depths and maps a
 * drop position to a place among the pins.
 */
#include <gtest/gtest.h>

#include "common/QtPrinters.h"
#include "navpane/NavigationPlaces.h"
#include "navpane/SidebarPinLayout.h"

namespace {

QUrl folder(const QString& path) { return QUrl::fromLocalFile(path); }

QStringList titles(const QList<Place>& places) {
    QStringList result;
    for (const Place& place : places) result.append(place.title);
    return result;
}

TEST(NavigationPlaces, TheFixedRowsAroundNoPinsNoVolumesNoPhone) {
    const QUrl home = folder("/home/someone");
    const QList<Place> places = navigationPlaces(home, {}, {}, false);
    // With no pins the two headings stand next to each other, at rows 1 and 2, and the rows after
    // them are fixed.
    EXPECT_EQ(titles(places), QStringList({"Home", "Quick access", "Locations", "Applications", "File System"}));
    EXPECT_EQ(places[0], (Place{"Home", home, "house"}));
    EXPECT_TRUE(places[1].isSection());
    EXPECT_TRUE(places[2].isSection());
    EXPECT_EQ(places[3].symbol, "square.grid.2x2");
    EXPECT_EQ(places[4], (Place{"File System", folder("/"), "internaldrive"}));

    StorageVolume root, stick;
    root.url = folder("/");
    root.name = "File System";
    stick.url = folder("/media/me/sdb1");
    stick.name = "USB";
    const QList<Place> connected = navigationPlaces(home, {}, {root, stick}, true);
    // The root is handed in as a volume but already has its fixed row at index 4. A duplicate
    // would take index 5, where the stick is expected.
    EXPECT_EQ(titles(connected).mid(4), QStringList({"File System", "USB", "Android USB"}))
        << "the root stands once, and the phone comes after the volumes";
    EXPECT_EQ(connected[5], (Place{"USB", stick.url, "externaldrive"}));
    EXPECT_EQ(connected.last(), (Place{"Android USB", QUrl("android://phone"), "iphone"}));
}

TEST(NavigationPlaces, PinTitlesAndSymbols) {
    const QString home = "/home/someone";
    // A translated desktop's pictures and videos folders.
    const QList<HomeFolder> standard = {{HomeFolderRole::desktop, folder(home + "/Desktop")},
                                        {HomeFolderRole::pictures, folder(home + "/Bilder")},
                                        {HomeFolderRole::videos, folder(home + "/Filme")},
                                        {HomeFolderRole::music, folder(home + "/Music")}};
    // Pins and expected results are matched by index, so an entry added here needs its counterpart
    // at the same place below.
    const QList<QUrl> pins = {
        folder(home + "/Filme"),         folder("/data/Movies"),    folder(home + "/Music"),
        folder("/srv/Music"),            folder("/Trips/Photos"),   folder("/Work/Photos"),
        folder(home + "/Desktop"),       folder("/Photos"),         folder(home + "/Projects"),
        folder(home + "/Bilder"),        folder(home + "/Movies"),
        QUrl("android://phone/DCIM/Camera?location=e30"),
    };
    struct Expected {
        QString title;
        QString symbol;
    };
    // A name shared by several pins gets its parent's name added: the two Movies folders become
    // "Movies — data" and "Movies — someone". A role folder keeps its plain title, so "Music"
    // stays bare while the one in /srv is qualified. For /Photos the parent is the root, shown as
    // "/".
    const QList<Expected> expected = {
        {"Videos", "film"},           {"Movies — data", "folder"},  {"Music", "music.note"},
        {"Music — srv", "folder"},    {"Photos — Trips", "folder"}, {"Photos — Work", "folder"},
        {"Desktop", "desktopcomputer"}, {"Photos — /", "folder"},   {"Projects", "folder"},
        {"Pictures", "photo"},        {"Movies — someone", "folder"},
        {"Camera", "folder"},
    };
    for (int i = 0; i < pins.size(); ++i) {
        // The whole pin list goes in with each pin, because a title is qualified or not according
        // to its neighbours.
        const Place place = pinnedPlace(pins[i], pins, standard);
        EXPECT_EQ(place.title, expected[i].title) << pins[i].toString().toStdString();
        EXPECT_EQ(place.symbol, expected[i].symbol) << pins[i].toString().toStdString();
        EXPECT_EQ(place.url, pins[i]);
    }
    // A folder the desktop keeps for no role is titled by its name, whatever that is.
    EXPECT_EQ(pinnedPlace(folder("/data/Movies"), {folder("/data/Movies")}, standard).title, "Movies");
    // A phone folder that happens to have a standard folder's path is no standard folder.
    EXPECT_EQ(pinnedPlace(QUrl("android://phone" + home + "/Filme"), {}, standard).title, "Filme");
}

TEST(SidebarPinLayout, DropTargetsAmongPinsAndTheirSubfolders) {
    // Home, heading, A (expanded: two subfolders), B, C, Locations, File System.
    const QUrl any = folder("/x");
    // All rows share one address, so the layout has to find its boundaries from the section
    // symbols and the depths alone.
    const QList<Place> places = {{"Home", any, "house"},         {"Quick access", any, "#section"},
                                 {"A", any, "folder"},           {"a1", any, "folder"},
                                 {"a2", any, "folder"},          {"B", any, "folder"},
                                 {"C", any, "folder"},           {"Locations", any, "#section"},
                                 {"File System", any, "internaldrive"}};
    // Depths run parallel to the places. The two rows of depth 1 are A's subfolders, which leaves
    // rows 2, 5 and 6 as pins between the headings at 1 and 7.
    const QList<int> depths = {0, 0, 0, 1, 1, 0, 0, 0, 0};
    const SidebarPinLayout layout = SidebarPinLayout::of(places, depths);
    EXPECT_EQ(layout.headerRow, 1);
    EXPECT_EQ(layout.endRow, 7);
    EXPECT_EQ(layout.rootRows, QList<int>({2, 5, 6}));

    struct Case {
        int above;
        std::optional<SidebarPinLayout::Target> target;
    };
    // A target holds the insertion index among the pins and the row the drop line is drawn above.
    // A drop above row 3 moves on to the next pin, B at row 5, which is index 1, giving {1, 5}.
    // Above row 7 no pin follows, so it gives the pin count and the end row, {3, 7}.
    const Case cases[] = {
        {0, std::nullopt},  // above Home
        {1, {{0, 2}}},      // above the heading: the first place
        {2, {{0, 2}}},      {3, {{1, 5}}}, {4, {{1, 5}}},  // among A's subfolders: before B
        {5, {{1, 5}}},      {6, {{2, 6}}},
        {7, {{3, 7}}},      // above Locations: after the last pin
        {8, std::nullopt},  // below Locations
    };
    for (const Case& c : cases) EXPECT_EQ(layout.target(c.above), c.target) << "above row " << c.above;

    // The depths are left empty here, so the layout must cope with a depth list shorter than the
    // rows.
    const SidebarPinLayout none = SidebarPinLayout::of(
        {{"Home", any, "house"}, {"Quick access", any, "#section"}, {"Locations", any, "#section"}}, {});
    EXPECT_TRUE(none.rootRows.isEmpty());
    // Row 2 is the end heading, a valid target when pins exist; without pins there is nothing to
    // reorder.
    EXPECT_EQ(none.target(2), std::nullopt);
}

}  // namespace
