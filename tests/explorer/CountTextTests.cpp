// Every count the program shows is written as the desktop's file managers write counts, its digits
// grouped as the user's locale groups them: "2,000 items" in the status line beside Properties'
// "2,000 files", not "2000 items".
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QScopeGuard>

#include <functional>

#include "ExplorerFixture.h"
#include "common/ScopedHome.h"
#include "common/Waiting.h"
#include "explorer/ByteCount.h"
#include "explorer/ExplorerDetailsPane.h"
#include "fileops/Recorded.h"
#include "panels/PropertiesTexts.h"
#include "phone/PhoneRecords.h"
#include "phone/PhoneTexts.h"

namespace {

// Four digits are enough for a group separator to appear, so an ungrouped "2000" differs from both
// "2,000" and "2.000". The folder and the phone list both have this many items, so one expected
// count serves all the cases.
constexpr int shownCount = 2000;

QStringList manyNames() {
    QStringList names;
    for (int i = 0; i < shownCount; ++i) names.append(QStringLiteral("item %1.txt").arg(i));
    return names;
}

// The text a surface shows of the folder's items, all of them chosen.
struct Case {
    const char* where;
    QString text;  // "%1": the count, as the locale writes it
    std::function<QString(Explorer&)> shown;
};

QList<QUrl> chosenURLs(const QList<Entry>& entries) {
    QList<QUrl> urls;
    for (const Entry& entry : entries) urls.append(entry.url);
    return urls;
}

// Old records are cleared first, so the record at index 0 belongs to this command. The answer is
// queued before the command runs, and since it is Cancel, the files stay for the cases and the
// locale that follow.
QString askedFirst(const std::function<void()>& command) {
    Dialogs::clearRecords();
    Dialogs::pushAnswer(1);  // Cancel
    command();
    return recorded("question").value(0).title;
}

TEST(Counts, EveryCountShownIsGroupedAsTheLocaleGroups) {
    const QLocale before;
    // The default locale belongs to the whole process. The guard puts it back even when an ASSERT
    // leaves the test early, and `before` is declared first so that it outlives the guard.
    const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
    struct Written {
        QLocale locale;
        const char* count;  // 2000 as that locale writes it
    };
    const Written locales[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "2,000"},
                               {QLocale(QLocale::German, QLocale::Germany), "2.000"}};
    QList<PhoneItem> phoneItems;
    for (int i = 0; i < shownCount; ++i) phoneItems.append(PhoneItem(quint32(i + 1), 1, QStringLiteral("p%1.jpg").arg(i), false, 1));
    const Case cases[] = {
        {"the status line", "%1 items", [](Explorer& window) { return window.status->text(); }},
        {"the selection", "%1 selected",
         [](Explorer& window) { return window.countLabel->text().section(QStringLiteral("  \u00B7  "), 0, 0); }},
        {"the details pane", "%1 items selected",
         [](Explorer& window) { return detailsTexts(window.selected(), QString(), formatByteCount).title; }},
        {"Properties' title", "%1 Items Properties", [](Explorer& window) { return PropertiesTexts::windowTitle(chosenURLs(window.selected())); }},
        {"Properties' header", "%1 items selected", [](Explorer& window) { return PropertiesTexts::headerName(chosenURLs(window.selected())); }},
        {"Move to Trash's question", "Move %1 items to Trash?",
         [](Explorer& window) { return askedFirst([&window] { window.trashAction(); }); }},
        {"Permanently Delete's question", "Permanently delete %1 items?",
         [](Explorer& window) { return askedFirst([&window] { window.permanentlyDeleteAction(); }); }},
        {"Copy's report", "%1 items copied",
         [](Explorer& window) {
             // The report lands in the same label the status line case reads, so this case has to
             // come after that one.
             window.copyAction();
             return window.status->text();
         }},
        {"the phone browser's status line", "%1 items", [&phoneItems](Explorer&) { return phoneListingStatus(phoneItems); }},
        {"the phone's Properties", "%1 items", [&phoneItems](Explorer&) { return phonePropertiesTitle(phoneItems); }},
    };
    // Declared before the fixture, which switches to a private home of its own: the variables are
    // saved before that switch and put back only after the window is gone.
    ScopedHome home;
    ExplorerFixture f(manyNames());
    Explorer& window = *f.window;
    for (const Written& written : locales) {
        SCOPED_TRACE(written.locale.name().toStdString());
        QLocale::setDefault(written.locale);
        // Refreshed after the locale changes, so that the listing's texts are written under the
        // new one.
        window.refresh();
        ASSERT_TRUE(waitUntil([&] { return window.entries.size() == shownCount; }, 30000));
        window.table->selectAll();
        // The cases below read or act on the selection, so a partial one ends the test here
        // instead of failing each of them.
        ASSERT_EQ(window.selected().size(), shownCount);
        // The count goes in as ready text, so the test does no grouping itself: "%1 items" with
        // "2.000" expects "2.000 items".
        for (const Case& c : cases) EXPECT_EQ(c.shown(window), c.text.arg(QString::fromUtf8(written.count))) << c.where;
    }
}

}  // namespace
