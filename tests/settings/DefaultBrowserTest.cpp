/*
 * Checks how the program takes over two separate desktop settings, the application that opens
 * folders and the file-viewer preference, and how it gives them back. The tests arrange a fake
 * desktop, start a change through a settings object built on first use, and then compare the
 * result and its message with the state of the fake and the requests it recorded. A full change
 * asks for the folder application before it writes the preference, and it ends on a later turn of
 * the event loop, so the tests wait for the completion. Refusals complete within the call. A
 * snapshot of the earlier state is kept in a defaults suite, which outlives the settings object
 * within a test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QUuid>

#include <memory>

#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "platform/Defaults.h"
#include "platform/Notifications.h"
#include "settings/DefaultBrowserSettings.h"
#include "settings/FakeDesktop.h"

namespace {

using Settings = DefaultBrowserSettings;
using namespace settingstest;

// Holds one fake desktop and one settings object for a test. Tests that run through a table of
// cases replace the desktop, drop the settings object and zero the counter for each case, but keep
// the suite.
class DefaultBrowserTest : public testing::Test {
protected:
    // A fresh UUID in the suite name keeps a snapshot recorded by one test out of the next. That
    // matters because only the first writing change records one.
    DefaultBrowserTest() : suite(QStringLiteral("test.defaultBrowser.") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        usePrivateHome();
        Defaults::resetForTesting();
        // Counts each post of the change notification, so a test can tell one post for a whole
        // change from one post per setting.
        Notifications::center().observe(QString::fromLatin1(Settings::didChangeNotification), &observer,
                                        [this](QObject*, const QVariantMap&) { ++notifications; });
    }

    // Built on first use, so a test can arrange the desktop beforehand. Later calls give the same
    // object until a test resets it, which is what lets isChanging be asked between two calls.
    Settings& settings() {
        // The list of applications is handed over as a function that reads the member when called,
        // so a list assigned after the settings object was built is still seen.
        if (!made) made = std::make_unique<Settings>(desktop.environment(), suite, tarnURL, tarnID,
                                                     [this] { return applications; });
        return *made;
    }

    // Runs a change and waits for its one completion; also checks it completes only once.
    Settings::ChangeResult run(void (Settings::*operation)(Settings::Completion)) {
        // The completion writes into these locals by reference, so run() has to stay in this frame
        // until it has been called.
        int calls = 0;
        Settings::ChangeResult result;
        (settings().*operation)([&](const Settings::ChangeResult& given) {
            ++calls;
            result = given;
            EXPECT_FALSE(settings().isChanging) << "the change is over before its completion runs";
        });
        // The condition is tested before any waiting, so a change that completes within the call
        // passes straight through, and one that waits for the desktop gets up to 30 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 30000));
        // One more round of events gives a second, wrong completion that is already queued the
        // chance to arrive before the calls are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        return result;
    }

    // Gives an empty string for a change without an error, so a result can be compared with an
    // expected text directly.
    QString message(const Settings::ChangeResult& result) { return result.error ? result.error->message : QString(); }

    // Reads the stored dictionary from the suite itself rather than through the settings object,
    // so it shows what was really recorded, and nothing if no change has written yet.
    std::optional<QVariantMap> snapshot() { return Defaults::suite(suite).dictionary(Settings::snapshotKey); }

    QString suite;
    // Declared before the settings object and so destroyed after it, since that object works
    // through an environment taken from this desktop.
    FakeDesktop desktop;
    // Candidates for the desktop's own viewer when none is recorded or the recorded one is gone.
    // Empty unless a test fills it.
    QList<QUrl> applications;
    QObject observer;
    int notifications = 0;
    std::unique_ptr<Settings> made;
};

// Started by hand instead of through run(), because the state between the call and its completion
// is part of what is checked.
TEST_F(DefaultBrowserTest, MakingTarnwellTheBrowserRemovesAnOverrideAndConfirmsBothSettings) {
    desktop.fileViewer = QVariant(otherID);
    int calls = 0;
    Settings::ChangeResult result;
    settings().makeTarnwellDefault([&](const Settings::ChangeResult& given) {
        ++calls;
        result = given;
    });
    // The rest waits for the desktop's answer on a later turn of the main queue.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(settings().isChanging);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 30000));
    ASSERT_TRUE(result.succeeded()) << message(result).toStdString();
    EXPECT_TRUE(result.status->isTarnwellDefault());
    EXPECT_EQ(result.status->folderApplicationName(), "Tarnwell");
    EXPECT_EQ(desktop.folderApplication, tarnURL);
    // The override is cleared, not replaced by tarnID: the status counts as Tarnwell's with no
    // preference present.
    EXPECT_FALSE(desktop.fileViewer.has_value());
    EXPECT_FALSE(settings().isChanging);
    // Two settings changed, but the change as a whole is announced once.
    EXPECT_EQ(notifications, 1);

    // The desktop's own viewer is now the one that opened folders before, and restoring it
    // gives the role back.
    EXPECT_EQ(settings().status().finderIdentifier, filerID);
    const Settings::ChangeResult restored = run(&Settings::restoreFinderDefault);
    ASSERT_TRUE(restored.succeeded()) << message(restored).toStdString();
    EXPECT_TRUE(restored.status->isFinderDefault());
    EXPECT_EQ(restored.status->folderApplicationName(), "Filer");
    EXPECT_EQ(desktop.folderApplication, filerURL);
}

// A snapshot here would record Tarnwell itself as the earlier folder application, and as later
// changes leave the snapshot alone, it would stay that way.
TEST_F(DefaultBrowserTest, AStateAlreadyInPlaceIsConfirmedWithoutWriting) {
    desktop.folderApplication = tarnURL;
    const Settings::ChangeResult result = run(&Settings::makeTarnwellDefault);
    ASSERT_TRUE(result.succeeded());
    EXPECT_TRUE(result.status->isTarnwellDefault());
    EXPECT_TRUE(desktop.writes.isEmpty());
    EXPECT_TRUE(desktop.sets.isEmpty());
    EXPECT_FALSE(snapshot().has_value());
    EXPECT_EQ(notifications, 0);
}

TEST_F(DefaultBrowserTest, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(FakeDesktop&)> arrange;
        QString expected;
    };
    // Our entry not installed where the desktop looks: the refusal says how to install it.
    const QString notFound = QStringLiteral(
        "Tarnwell's desktop entry, local.merrit.tarnwell.desktop, is not installed where the desktop looks for "
        "applications, so the desktop cannot open folders with Tarnwell. Install it with \u201Ccmake --install "
        "build\u201D in Tarnwell's source folder, then try again. No settings were changed.");
    // Both the application and its identifier are needed: if either is missing there is no
    // complete earlier state to go back to, so the change stops before its first write.
    const QString notReported = QStringLiteral(
        "Linux did not report the current folder browser. No settings were changed because automatic recovery "
        "would be unavailable.");
    const QList<Case> cases = {
        {"our entry is missing", [](FakeDesktop& d) { d.installed.remove(tarnURL); }, notFound},
        {"our entry is someone else", [](FakeDesktop& d) { d.installed[tarnURL] = otherID; }, notFound},
        {"our entry has no id", [](FakeDesktop& d) { d.installed[tarnURL] = QString(); }, notFound},
        {"no folder application", [](FakeDesktop& d) { d.folderApplication.reset(); }, notReported},
        {"folder application without id",
         [](FakeDesktop& d) { d.folderApplication = QUrl::fromLocalFile("/apps/nameless.desktop"); }, notReported},
    };
    for (const Case& c : cases) {
        // The order matters: arrange comes last, as assigning a new desktop would wipe out what it
        // set up, and the old settings object goes before the next one is built.
        desktop = FakeDesktop();
        made.reset();
        notifications = 0;
        c.arrange(desktop);
        int calls = 0;
        settings().makeTarnwellDefault([&](const Settings::ChangeResult& result) {
            ++calls;
            EXPECT_EQ(message(result), c.expected) << c.name;
        });
        EXPECT_EQ(calls, 1) << c.name << ": refused within the call";
        EXPECT_TRUE(desktop.writes.isEmpty() && desktop.sets.isEmpty()) << c.name;
        // All cases share one suite, so a snapshot written by an earlier case would show up here
        // too.
        EXPECT_FALSE(snapshot().has_value()) << c.name;
        EXPECT_EQ(notifications, 0) << c.name;
        EXPECT_FALSE(settings().isChanging) << c.name;
    }
}

TEST_F(DefaultBrowserTest, ASecondRequestWhileTheDesktopDecidesIsRefusedAndTheFirstGoesOn) {
    // Holds the answer back: the folder application changes and done is called only when the test
    // runs the stored closure. The closure copies url and done, as it outlives this call.
    desktop.onSet = [this](const QUrl& url, std::function<void(std::optional<Error>)> done) {
        desktop.held.append([this, url, done] {
            desktop.folderApplication = url;
            done(std::nullopt);
        });
    };
    std::optional<Settings::ChangeResult> first;
    settings().makeTarnwellDefault([&](const Settings::ChangeResult& result) { first = result; });
    ASSERT_TRUE(settings().isChanging);
    QString second;
    settings().restoreFinderDefault([&](const Settings::ChangeResult& result) { second = message(result); });
    EXPECT_EQ(second, "A default-browser change is still being saved. Wait for it to finish, then try again.");
    QString viewerOnly;
    // The viewer-only change asks nothing of the folder association, yet it is refused as well,
    // since the running change may still write the same preference.
    settings().useTarnwellForReveal([&](const Settings::ChangeResult& result) { viewerOnly = message(result); });
    EXPECT_EQ(viewerOnly, second);
    QTest::qWait(20);
    EXPECT_FALSE(first.has_value()) << "no time-out: the change waits for the desktop";

    // Exactly one held request shows that neither refused call reached the desktop.
    ASSERT_EQ(desktop.held.size(), 1);
    desktop.held.takeFirst()();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 30000));
    EXPECT_TRUE(first->succeeded());
    EXPECT_FALSE(settings().isChanging);
}

TEST_F(DefaultBrowserTest, FailuresSayWhatStateTheSettingsAreIn) {
    // An error with a cause, to show that messages carry the whole chain: the outer error with
    // code 14, an arrow, then the inner one with code 1.
    const Error refused = Error::wrapping(QStringLiteral("g-io-error-quark"), 14, QStringLiteral("Not allowed"),
                                          systemError(1, QStringLiteral("Read-only file system")));
    struct Case {
        const char* name;
        std::function<void(FakeDesktop&)> arrange;
        QString expected;
        QList<QUrl> sets;  // every folder application the change asked for
    };
    // Every case starts with the filer opening folders and otherID as the preference. A second
    // entry, filerURL, in the expected sets means recovery had to put the folder application back;
    // tarnURL alone means it was still in place.
    const QList<Case> cases = {
        {"the desktop refuses and nothing changed",
         [&](FakeDesktop& d) {
             d.onSet = [refused](const QUrl&, auto done) { done(refused); };
         },
         "Linux did not change the folder browser: Not allowed [g-io-error-quark 14] \u2192 Read-only file system "
         "[g-io-error-quark 1] No settings were changed.",
         {tarnURL}},
        {"the desktop refuses after changing something",
         [&](FakeDesktop& d) {
             // Asked for tarnURL, the desktop switches to otherURL and reports an error; asked for
             // filerURL during recovery, it obeys. The error alone therefore does not prove that
             // nothing changed, and the state has to be read again.
             d.onSet = [&d, refused](const QUrl& url, auto done) {
                 d.folderApplication = url == tarnURL ? otherURL : url;
                 done(url == tarnURL ? std::optional<Error>(refused) : std::nullopt);
             };
         },
         "Linux could not finish changing the folder browser: Not allowed [g-io-error-quark 14] \u2192 Read-only file "
         "system [g-io-error-quark 1] Previous settings were restored.",
         {tarnURL, filerURL}},
        {"success reported but a third application opens folders",
         [](FakeDesktop& d) {
             // The same wrong switch, but reported as a success, so only reading the folder
             // application back can reveal it.
             d.onSet = [&d](const QUrl& url, auto done) {
                 d.folderApplication = url == tarnURL ? otherURL : url;
                 done(std::nullopt);
             };
         },
         "Linux did not confirm the requested folder browser. Previous settings were restored.",
         {tarnURL, filerURL}},
        {"success reported but nothing changed: only the preference goes back",
         [](FakeDesktop& d) { d.onSet = [](const QUrl&, auto done) { done(std::nullopt); }; },
         "Linux did not confirm the requested folder browser. Previous settings were restored.",
         {tarnURL}},
        {"the preference cannot be saved",
         [](FakeDesktop& d) { d.writeAnswers = {false}; },
         "The file-viewer preference could not be saved. Previous settings were restored.",
         {tarnURL, filerURL}},
        {"the preference reads back otherwise",
         [](FakeDesktop& d) {
             // Clearing the preference comes out as otherID, while a real value is kept as given.
             // The cleared preference thus fails its check, but writing otherID back during
             // recovery passes.
             d.storedForm = [](const Preference& value) { return value ? value : Preference(QVariant(otherID)); };
         },
         "The new default-browser settings could not be verified. Previous settings were restored.",
         {tarnURL, filerURL}},
        {"recovery cannot put the folder application back",
         [&](FakeDesktop& d) {
             // Only the first preference write is refused; then the desktop also refuses filerURL,
             // so the folder application stays with Tarnwell and the message ends with that error.
             // In the next case both the new and the old preference are refused, and as a write
             // answers only yes or no, no error text follows.
             d.writeAnswers = {false};
             d.onSet = [&d, refused](const QUrl& url, auto done) {
                 if (url == tarnURL) {
                     d.folderApplication = url;
                     return done(std::nullopt);
                 }
                 done(refused);
             };
         },
         "The file-viewer preference could not be saved. Automatic recovery could not restore every setting. Open "
         "Default folder browser and choose Restore Filer. Linux: Not allowed [g-io-error-quark 14] \u2192 "
         "Read-only file system [g-io-error-quark 1]",
         {tarnURL, filerURL}},
        {"the old preference cannot be written back",
         [](FakeDesktop& d) { d.writeAnswers = {false, false}; },
         "The file-viewer preference could not be saved. Automatic recovery could not restore every setting. Open "
         "Default folder browser and choose Restore Filer.",
         {tarnURL, filerURL}},
    };
    for (const Case& c : cases) {
        desktop = FakeDesktop();
        // An existing override gives the change something to clear and recovery something to put
        // back.
        desktop.fileViewer = QVariant(otherID);
        made.reset();
        notifications = 0;
        c.arrange(desktop);
        const Settings::ChangeResult result = run(&Settings::makeTarnwellDefault);
        EXPECT_FALSE(result.succeeded()) << c.name;
        EXPECT_EQ(message(result), c.expected) << c.name;
        EXPECT_EQ(desktop.sets, c.sets) << c.name;
        // A failed change is announced even when everything ends as it was, unlike a refusal,
        // which posts nothing.
        EXPECT_EQ(notifications, 1) << c.name;
        // The earlier state is demanded only where the message claims it. The two messages about
        // failed recovery end differently and skip this check.
        if (message(result).endsWith(QStringLiteral("restored.")) ||
            message(result).endsWith(QStringLiteral("No settings were changed."))) {
            EXPECT_EQ(desktop.folderApplication, filerURL) << c.name;
            EXPECT_EQ(desktop.fileViewer, Preference(QVariant(otherID))) << c.name;
        }
    }
}

TEST_F(DefaultBrowserTest, AnErrorChainIsDescribedByItsFirstFiveErrors) {
    // Built from the inside out: e7 is the innermost cause and each round wraps it once more, down
    // to e1 as the outermost. Of these seven errors the description keeps e1 to e5 and drops e6
    // and e7.
    Error chain = systemError(7, QStringLiteral("e7"));
    for (int code = 6; code >= 1; --code)
        chain = Error::wrapping(QStringLiteral("g-io-error-quark"), code, QStringLiteral("e%1").arg(code), chain);
    EXPECT_EQ(Settings::describe(chain), "e1 [g-io-error-quark 1] \u2192 e2 [g-io-error-quark 2] \u2192 e3 "
                                         "[g-io-error-quark 3] \u2192 e4 [g-io-error-quark 4] \u2192 e5 "
                                         "[g-io-error-quark 5]");
    EXPECT_EQ(Settings::describe(Error::make("posix", -13, "Denied")), "Denied [posix -13]");
}

TEST_F(DefaultBrowserTest, TheFirstWritingChangeRecordsThePreviousStateOnce) {
    ASSERT_TRUE(run(&Settings::makeTarnwellDefault).succeeded());
    const std::optional<QVariantMap> first = snapshot();
    ASSERT_TRUE(first.has_value());
    // An absent preference is recorded as such, with a false flag and no value, so it can be told
    // apart from one that was set.
    EXPECT_EQ(first->value("fileViewerWasPresent"), QVariant(false));
    EXPECT_FALSE(first->contains("fileViewer"));
    EXPECT_EQ(first->value("folderIdentifier").toString(), filerID);
    EXPECT_EQ(first->value("folderApplicationURL").toString(), filerURL.toString());
    EXPECT_TRUE(QDateTime::fromString(first->value("capturedAt").toString(), Qt::ISODateWithMs).isValid());

    // Changes the state between the two runs, so a snapshot taken again would differ: it would
    // hold a preference and name Tarnwell as the folder application.
    desktop.fileViewer = QVariant(otherID);
    ASSERT_TRUE(run(&Settings::restoreFinderDefault).succeeded());
    EXPECT_EQ(snapshot(), first) << "later changes leave the snapshot alone";
}

TEST_F(DefaultBrowserTest, APreferenceThatIsNotTextIsCarriedButRecognizedAsNeither) {
    desktop.fileViewer = QVariant(QVariantList{1, 2});
    // A copy that the test alters below to try the naming rules; the desktop itself keeps its list
    // value until it is reset.
    Settings::Status status = settings().status();
    EXPECT_EQ(status.fileViewerName(), "Unrecognized preference");
    EXPECT_FALSE(status.isTarnwellDefault());
    EXPECT_FALSE(status.isFinderDefault());
    EXPECT_FALSE(status.fileViewerIdentifier().has_value());

    // Names of the viewer, first rule that applies.
    const QList<std::pair<Preference, QString>> names = {
        {std::nullopt, "Filer (system default)"},
        {QVariant(tarnID), "Tarnwell"},
        {QVariant(filerID), "Filer"},
        {QVariant(QStringLiteral("org.example.Viewer")), "org.example.Viewer"},
    };
    for (const auto& [value, name] : names) {
        status.fileViewer = value;
        EXPECT_EQ(status.fileViewerName(), name);
    }
    // A viewer the desktop shows no name for is named by its role.
    desktop.names.remove(filerURL);
    desktop.fileViewer.reset();
    EXPECT_EQ(settings().status().fileViewerName(), "the system file manager (system default)");
    status.folderIdentifier = otherID;
    // With no better name known, the file name serves, losing only its last suffix:
    // Some.App.desktop becomes Some.App. Without a URL the identifier is not used as a name.
    status.folderApplicationURL = QUrl::fromLocalFile("/nowhere/Some.App.desktop");
    EXPECT_EQ(status.folderApplicationName(), "Some.App");
    status.folderApplicationURL.reset();
    EXPECT_EQ(status.folderApplicationName(), "Unavailable");

    // Absent equals only absent, and values of other types, such as lists, are compared by
    // content.
    const QList<std::tuple<Preference, Preference, bool>> equal = {
        {std::nullopt, std::nullopt, true},
        {std::nullopt, QVariant(tarnID), false},
        {QVariant(tarnID), QVariant(tarnID), true},
        {QVariant(tarnID), QVariant(filerID), false},
        {QVariant(QVariantList{1}), QVariant(QVariantList{1}), true},
    };
    for (const auto& [a, b, expected] : equal) EXPECT_EQ(Settings::equalPreferences(a, b), expected);
}

TEST_F(DefaultBrowserTest, TheFileViewerAloneChangesWithinTheCallAndComesBackWhenItCannotBeVerified) {
    const Settings::ChangeResult set = run(&Settings::useTarnwellForReveal);
    ASSERT_TRUE(set.succeeded());
    EXPECT_TRUE(set.status->isTarnwellFileViewer());
    EXPECT_TRUE(desktop.sets.isEmpty()) << "the folder association is never touched";
    // The viewer-only change also records the earlier state, although it leaves the folder
    // association alone.
    EXPECT_TRUE(snapshot().has_value());

    struct Case {
        std::function<void(FakeDesktop&)> arrange;
        QString expected;
    };
    // In the first case whatever is written reads back as otherID, so neither the cleared
    // preference nor the restored tarnID can be verified. In the second only the first write is
    // refused, and writing tarnID back succeeds.
    const QList<Case> cases = {
        {[](FakeDesktop& d) { d.storedForm = [](const Preference&) { return Preference(QVariant(otherID)); }; },
         "The file-viewer preference could not be saved and verified, and automatic recovery failed. Choose Restore "
         "Filer to clear the override."},
        {[](FakeDesktop& d) { d.writeAnswers = {false}; },
         "The file-viewer preference could not be saved and verified. Its previous value was restored."},
    };
    for (const Case& c : cases) {
        desktop = FakeDesktop();
        desktop.fileViewer = QVariant(tarnID);
        made.reset();
        c.arrange(desktop);
        const Settings::ChangeResult result = run(&Settings::restoreFinderForReveal);
        EXPECT_EQ(message(result), c.expected);
        EXPECT_EQ(desktop.writes.size(), 2) << "the wanted value, then the previous one";
    }
}

TEST_F(DefaultBrowserTest, TheDesktopsViewerIsTheRecordedOneWhileInstalledElseAnotherFolderApplication) {
    // Tarnwell already opens folders, nothing is recorded in this new suite and the list is empty,
    // so there is no application to give the role to.
    desktop.folderApplication = tarnURL;
    EXPECT_FALSE(settings().finder().has_value());
    EXPECT_EQ(message(run(&Settings::restoreFinderDefault)),
              "The requested application could not be found or its identity does not match. No settings were "
              "changed.");

    // Tarnwell's own entry comes first in the list and must be passed over, or restoring would
    // hand the role back to Tarnwell.
    applications = {tarnURL, otherURL};
    EXPECT_EQ(settings().finder()->identifier, otherID);

    // Taking the role from the filer records it, and it stays the desktop's viewer.
    desktop.folderApplication = filerURL;
    ASSERT_TRUE(run(&Settings::makeTarnwellDefault).succeeded());
    // The recorded filer wins although it is not in the list of applications.
    EXPECT_EQ(settings().finder()->url, filerURL);
    // Once it is uninstalled, the next application that opens folders takes its place.
    desktop.installed.remove(filerURL);
    EXPECT_EQ(settings().finder()->identifier, otherID);
}

}  // namespace
