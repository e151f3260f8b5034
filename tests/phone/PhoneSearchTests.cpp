/*
 * Checks phone search at three depths: the name comparison alone, the folder walk against canned
 * listings, and the walk against a real phonewire serving a simulated phone. startSearch() ties a
 * search to an Outcome that its callbacks share, and the tests run the main loop with waitUntil()
 * until a completion shows there. A search of the folder in view completes inside start(), so its
 * test waits for nothing. FakePhone answers through the event queue, after the request has
 * returned.
 */
#include "phone/PhoneSearch.h"

#include "SimulatedPhoneTest.h"
#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace {

// What one search delivered. Completions are counted rather than flagged, so a test can tell a
// search that was silenced (0) from one that answered twice (2).
struct Outcome {
    QList<PhoneItem> results;
    PhoneSearch::Parents parents;
    QString label;
    int completions = 0;
    std::vector<std::pair<int, int>> progress;
};

std::shared_ptr<Outcome> startSearch(PhoneSearch& search, const QString& text, int scope,
                                     const QList<PhoneItem>& history = {}, const QList<PhoneItem>& base = {},
                                     bool hidden = false) {
    auto outcome = std::make_shared<Outcome>();
    // Set before start(), which may complete before it returns. The callbacks share ownership of
    // the outcome, so it outlives the search if need be. A second call on the same search sends
    // progress to the newest outcome from then on.
    search.progress = [outcome](int folders, int matches) { outcome->progress.emplace_back(folders, matches); };
    search.start(text, scope, history, base, hidden,
                 [outcome](const QList<PhoneItem>& results, const PhoneSearch::Parents& parents, const QString& label) {
                     outcome->results = results;
                     outcome->parents = parents;
                     outcome->label = label;
                     ++outcome->completions;
                 });
    return outcome;
}

QStringList names(const QList<PhoneItem>& items) {
    QStringList list;
    for (const PhoneItem& item : items) list << item.name;
    return list;
}

TEST(PhoneSearchNames, MatchIgnoringCaseAndDiacritics) {
    struct Case {
        QString name;
        QString text;
        bool hidden;
        bool expected;
    };
    // The accent is on the name in the first row and on the text in the second, so both sides have
    // to be folded. The two .b.png rows differ in the hidden flag alone: matches() applies the
    // hidden rule itself.
    const Case cases[] = {
        {"Café.txt", "cafe", false, true},
        {"cafe.txt", "CAFÉ", false, true},
        {QString("Cafe\u0301.txt"), QString("caf\u00E9"), false, true},  // decomposed name, composed text
        {"IMG_0001.JPG", "img_0001.jpg", false, true},
        {"Straße", "STRASSE", false, false},  // a plain comparison: no locale's expansions
        {"a.png", "", false, false},          // the empty text matches nothing
        {".b.png", "png", false, false},
        {".b.png", "png", true, true},
        {QString::fromUtf8("صورة.jpg"), QString::fromUtf8("صورة"), false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhoneSearch::matches(PhoneItem(1, 1, c.name, false, 0), c.text, c.hidden), c.expected)
            << c.name.toStdString() << " / " << c.text.toStdString();
}

TEST(PhoneSearchWalk, ThisFolderAnswersAtOnceWithoutARequest) {
    PhoneSearch search;
    int requests = 0;
    search.read = [&](const QStringList&, PhoneSearch::Reply) { ++requests; };
    // a.PNG matches whatever its case; .b.png contains the text but is hidden, and startSearch()
    // leaves hidden items off by default; c.jpg does not contain it.
    const QList<PhoneItem> base = {PhoneItem(1, 1, "a.PNG", false, 1), PhoneItem(2, 1, ".b.png", false, 1),
                                   PhoneItem(3, 1, "c.jpg", false, 1)};
    const auto outcome = startSearch(search, "png", PhoneSearch::thisFolder, {}, base);
    EXPECT_EQ(outcome->completions, 1) << "completed before start returned";
    EXPECT_EQ(names(outcome->results), QStringList{"a.PNG"});
    EXPECT_EQ(outcome->label, "This folder");
    EXPECT_TRUE(outcome->parents.isEmpty());
    EXPECT_EQ(requests, 0);
}

// A phone made of canned listings, answered on the main thread like the bridge does.
class FakePhone {
public:
    // Keyed by the words of a request: none for the list of storages, otherwise the storage id and
    // the folder id. A request without an entry gets the bridge's default reply, which the walk
    // counts as a failed folder.
    QHash<QStringList, PhoneReply> listings;
    QList<QStringList> asked;

    PhoneSearch::Read reader() {
        return [this](const QStringList& words, PhoneSearch::Reply reply) {
            asked << words;
            const PhoneReply answer = listings.value(words, PhoneBridge::defaultReply());
            // Queued, so the reply runs once the loop turns, after read has returned. Its context
            // is the application, not the search, so destroying a search does not remove a reply
            // already queued; the search has to ignore it.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [reply, answer] { reply(answer); },
                                      Qt::QueuedConnection);
        };
    }
};

TEST(PhoneSearchWalk, UnavailableFoldersAreCountedInTheLabel) {
    FakePhone fake;
    const PhoneItem storage(phoneRootId, 65537, "Internal", true, 0);
    fake.listings[{}] = PhoneReply(std::nullopt, std::nullopt, QList<PhoneItem>{storage});
    fake.listings[{"65537", "4294967295"}] =
        PhoneReply(std::nullopt, std::nullopt,
                   QList<PhoneItem>{PhoneItem(5, 65537, "Locked", true, 0), PhoneItem(6, 65537, "Broken", true, 0),
                                    PhoneItem(7, 65537, "note.txt", false, 3)});
    // "Locked" and "Broken" are not among the listings: both fail.
    PhoneSearch search;
    search.read = fake.reader();
    search.startDelayMilliseconds = 0;
    const auto outcome = startSearch(search, "note", PhoneSearch::wholePhone);
    EXPECT_TRUE(fake.asked.isEmpty()) << "the first listing waits for the pause";
    waitUntil([&] { return outcome->completions > 0; });
    EXPECT_EQ(outcome->label, QString("This phone \u00B7 2 unavailable folders"));
    EXPECT_EQ(names(outcome->results), QStringList{"note.txt"});
    // The storages, the top of storage 65537, Locked and Broken make four requests. The last
    // progress pair is (4, 1), so failed folders count as visited too, next to the one match.
    EXPECT_EQ(fake.asked.size(), 4);
    EXPECT_EQ(outcome->progress.back(), std::make_pair(4, 1));
}

TEST(PhoneSearchWalk, CancelAndRestartSilenceTheOldWalk) {
    FakePhone fake;
    fake.listings[{}] = PhoneReply(std::nullopt, std::nullopt, QList<PhoneItem>{PhoneItem(phoneRootId, 1, "S", true, 0)});
    fake.listings[{"1", "4294967295"}] = PhoneReply(std::nullopt, std::nullopt, QList<PhoneItem>{});
    PhoneSearch search;
    search.read = fake.reader();
    search.startDelayMilliseconds = 0;

    // Cancelled while its first listing is in flight: that reply is dropped.
    const auto cancelled = startSearch(search, "s", PhoneSearch::wholePhone);
    waitUntil([&] { return !fake.asked.isEmpty(); });
    search.cancel();
    // Replaced by a new start: only the new walk completes.
    const auto replaced = startSearch(search, "s", PhoneSearch::wholePhone);
    // Follows the previous start with no turn of the loop between them, so that walk is replaced
    // while it still waits for its pause.
    const auto current = startSearch(search, "s", PhoneSearch::wholePhone);
    waitUntil([&] { return current->completions > 0; });
    // waitUntil() stops at the first completion; the extra time lets a second one, or one from an
    // old walk, show up before the counts are read.
    QTest::qWait(50);
    EXPECT_EQ(current->completions, 1);
    EXPECT_EQ(names(current->results), QStringList{"S"}) << "a storage entry can match";
    for (const auto& old : {cancelled, replaced}) {
        EXPECT_EQ(old->completions, 0);
        EXPECT_TRUE(old->progress.empty());
    }

    // A search whose owner is gone stops too.
    auto owned = std::make_unique<PhoneSearch>();
    owned->read = fake.reader();
    owned->startDelayMilliseconds = 0;
    const auto orphan = startSearch(*owned, "s", PhoneSearch::wholePhone);
    // Destroyed before the loop runs, so the pending start must go with it; the wait below gives
    // anything left over the chance to run.
    owned.reset();
    QTest::qWait(50);
    EXPECT_EQ(orphan->completions, 0);
}

// The walk against a real phonewire: what each scope reaches, and where each hit was found.
class PhoneSearchOnPhone : public SimulatedPhoneTest {
protected:
    // Camera, .thumbnails, DCIM itself, Music and the card hold one "trip" name each, so the list
    // of hits tells which folders a scope reached. usePhone() comes last because it saves the
    // phone, and the next request then starts a phonewire that serves it.
    void SetUp() override {
        internal = phone.addStorage("Internal shared storage");
        card = phone.addStorage("SD card");
        dcim = phone.addFolder(internal, phoneRootId, "DCIM");
        camera = phone.addFolder(internal, dcim, "Camera");
        phone.addFile(internal, camera, "trip.jpg", "j");
        const quint32 thumbs = phone.addFolder(internal, dcim, ".thumbnails");
        phone.addFile(internal, thumbs, "trip-thumb.jpg", "t");
        phone.addFile(internal, dcim, "TRIP-notes.txt", "n");
        const quint32 music = phone.addFolder(internal, phoneRootId, "Music");
        phone.addFile(internal, music, "Trip song.mp3", "m");
        phone.addFile(card, phoneRootId, "trip-backup.zip", "z");
        usePhone();
    }

    PhoneItem storageItem() const { return PhoneItem(phoneRootId, internal, "Internal shared storage", true, 64ull << 30); }
    PhoneItem folderItem(quint32 id, const QString& name) const { return PhoneItem(id, internal, name, true, 0, 1700000000); }

    QStringList run(int scope, const QList<PhoneItem>& history, bool hidden, QString* label = nullptr,
                    PhoneSearch::Parents* parents = nullptr) {
        PhoneSearch search;
        search.startDelayMilliseconds = 0;
        const auto outcome = startSearch(search, "trip", scope, history, {}, hidden);
        waitUntil([&] { return outcome->completions > 0; });
        if (label) *label = outcome->label;
        if (parents) *parents = outcome->parents;
        QStringList found = names(outcome->results);
        // Sorted by code unit, so the order of the walk does not matter: TRIP-notes.txt, Trip
        // song.mp3, trip-backup.zip, trip.jpg, with capitals first and "-" before ".".
        found.sort();
        return found;
    }

    quint32 internal = 0, card = 0, dcim = 0, camera = 0;
};

TEST_F(PhoneSearchOnPhone, EachScopeReachesItsDepth) {
    const QList<PhoneItem> inDcim = {storageItem(), folderItem(dcim, "DCIM")};
    QString label;
    PhoneSearch::Parents parents;
    EXPECT_EQ(run(PhoneSearch::folderAndSubfolders, inDcim, false, &label, &parents),
              QStringList({"TRIP-notes.txt", "trip.jpg"}));
    EXPECT_EQ(label, "Folder + subfolders");
    const QList<PhoneItem> cameraPath = {storageItem(), folderItem(dcim, "DCIM"), folderItem(camera, "Camera")};
    // Parents are looked up by storage id and item id joined with a colon, and run from the
    // storage down to the folder that holds the hit.
    const QList<PhoneItem> hit = parents.value(QString::number(internal) + ":" + QString::number(phone.find(internal, camera, "trip.jpg").value()));
    EXPECT_EQ(hit, cameraPath) << "a hit's parents are the folders where it lies";

    EXPECT_EQ(run(PhoneSearch::folderAndSubfolders, inDcim, true),
              QStringList({"TRIP-notes.txt", "trip-thumb.jpg", "trip.jpg"}))
        << "hidden folders are searched only while hidden items show";

    EXPECT_EQ(run(PhoneSearch::wholePhone, inDcim, false, &label),
              QStringList({"TRIP-notes.txt", "Trip song.mp3", "trip-backup.zip", "trip.jpg"}));
    EXPECT_EQ(label, "This phone");

    // An empty history stands for the root above the storages. The label still names the scope
    // that was asked for; the second run gets no label pointer, so it cannot overwrite the first
    // one's.
    EXPECT_EQ(run(PhoneSearch::folderAndSubfolders, {}, false, &label), run(PhoneSearch::wholePhone, inDcim, false))
        << "subfolders of the root are the whole phone";
    EXPECT_EQ(label, "Folder + subfolders");
}

}  // namespace
