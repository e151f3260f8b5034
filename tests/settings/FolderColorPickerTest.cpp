/*
 * Drives the folder colour picker with clicks, key presses and drags, first on its own and then
 * from the menus of an Explorer window, which store the chosen colour in FolderColors. Running the
 * picker modally blocks the test, so whenPickerOpens has to be called before pick() or before a
 * menu action is triggered. An empty selectedHex has two meanings, told apart by the dialog's
 * result: the default glyph after OK, and no answer after another way out.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QApplication>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "chrome/ControlBuilders.h"
#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "navpane/PlacesTable.h"
#include "platform/Defaults.h"
#include "platform/Dialogs.h"
#include "settings/FolderColorPicker.h"
#include "settings/FolderColors.h"

namespace {

// Answers the next colour picker that runs modally, as a person would.
void whenPickerOpens(std::function<void(FolderColorPicker*)> answer) {
    // The caller is about to block in the dialog's own event loop, where a timer still fires. The
    // timer lives on the heap because this function returns before the picker opens, and it keeps
    // polling until one does.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        // The cast gives null both when nothing is modal and when the modal widget is some other
        // dialog, so polling goes on in either case.
        if (auto* picker = qobject_cast<FolderColorPicker*>(QApplication::activeModalWidget())) {
            // Polling ends before the answer runs, since the answer may process events and a
            // further timeout would answer twice. Deletion is deferred, so the running lambda and
            // its captured answer outlive this call.
            poll->deleteLater();
            poll->stop();
            answer(picker);
        }
    });
    poll->start();
}

// Sends key events instead of calling setText, so the field handles each character as real typing.
// Backspace on the full selection empties the field first.
void type(FolderColorPicker& picker, const QString& text) {
    picker.hex->selectAll();
    QTest::keyClick(picker.hex, Qt::Key_Backspace);
    QTest::keyClicks(picker.hex, text);
}

QString hexText(const FolderColorPicker& picker) { return picker.hex->text(); }

class FolderColorPickerTest : public testing::Test {
protected:
    // The home is switched first, so that settings loaded after the reset come from the private
    // one.
    FolderColorPickerTest() {
        usePrivateHome();
        Defaults::resetForTesting();
    }
};

TEST_F(FolderColorPickerTest, OKAnswersTheColourShownOrTheDefaultGlyph) {
    // An empty initial is a folder without a colour of its own; an empty answer stands for the
    // default glyph. The name only labels failures.
    struct Case {
        const char* name;
        std::optional<QString> initial;
        std::function<void(FolderColorPicker&)> act;
        std::optional<QString> answer;
    };
    const QList<Case> cases = {
        {"no colour yet", std::nullopt, [](FolderColorPicker&) {}, std::nullopt},
        {"a colour kept", QString("#AA8CE8"), [](FolderColorPicker&) {}, QString("#AA8CE8")},
        {"typed in mixed case", std::nullopt, [](FolderColorPicker& p) { type(p, "aA8ce8"); }, QString("#AA8CE8")},
        {"Default", QString("#AA8CE8"), [](FolderColorPicker& p) { p.defaultButton->click(); }, std::nullopt},
        {"Default, then a preset", QString("#AA8CE8"),
         [](FolderColorPicker& p) {
             // The order matters: a preset clicked after Default has to take the default choice
             // back, so the answer is the preset's #75C991 and not empty.
             p.defaultButton->click();
             p.presets[3]->click();
         },
         QString("#75C991")},
        {"the default's own yellow as a preset", std::nullopt, [](FolderColorPicker& p) { p.presets[2]->click(); },
         QString("#FFD65A")},
    };
    for (const Case& c : cases) {
        FolderColorPicker picker(c.initial);
        c.act(picker);
        picker.apply->click();
        EXPECT_EQ(picker.result(), QDialog::Accepted) << c.name;
        EXPECT_EQ(picker.selectedHex, c.answer) << c.name;
    }

    FolderColorPicker fresh(std::nullopt);
    // The yellow is only what is shown when there is no colour. OK without a click still answers
    // no value, as the first case checks, while clicking the preset of the same yellow answers
    // #FFD65A.
    EXPECT_EQ(hexText(fresh), "#FFD65A");
    EXPECT_EQ(fresh.preview->color(), QColor(0xFF, 0xD6, 0x5A));
    EXPECT_EQ(fresh.windowTitle(), "Folder Color");
    EXPECT_EQ(fresh.presets.size(), 7);
    EXPECT_EQ(fresh.presets[6]->toolTip(), "#AA8CE8");
    EXPECT_EQ(fresh.presets[6]->accessibleName(), "Color #AA8CE8");
}

TEST_F(FolderColorPickerTest, TextThatIsNoColourIsRefusedUntilAValidOneComes) {
    FolderColorPicker picker(QString("#AA8CE8"));
    picker.show();
    // The first text is one digit short; the second has the right length but letters outside A to
    // F.
    for (const QString& bad : {QString("#12345"), QString("#XYZ123")}) {
        type(picker, bad);
        EXPECT_EQ(picker.error->text(), "Use 6 Hex digits: #RRGGBB") << bad.toStdString();
        EXPECT_FALSE(picker.apply->isEnabled());
        EXPECT_EQ(hexText(picker), bad) << "the typed text stays as typed";
        EXPECT_EQ(picker.preview->color(), QColor(0xAA, 0x8C, 0xE8)) << "the last colour stays";
        QTest::keyClick(picker.hex, Qt::Key_Return);
        EXPECT_TRUE(picker.isVisible()) << "Return does nothing while OK is disabled";
    }
    // Typing the sixth digit turns the text into its normal form.
    type(picker, "58c9cf");
    // Six characters were typed without a number sign, so the normal form both adds the sign and
    // raises the letters to upper case.
    EXPECT_EQ(hexText(picker), "#58C9CF");
    EXPECT_TRUE(picker.error->text().isEmpty());
    EXPECT_TRUE(picker.apply->isEnabled());
    QTest::keyClick(picker.hex, Qt::Key_Return);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.selectedHex, "#58C9CF");

    // An initial text that is no colour, never edited, keeps OK from answering.
    FolderColorPicker odd(QString("not a colour"));
    // Calling confirm() directly goes around the OK button, so this checks that confirming itself
    // refuses the text, whatever state the button is in.
    odd.confirm();
    EXPECT_NE(odd.result(), QDialog::Accepted);
    EXPECT_FALSE(odd.selectedHex.has_value());
}

TEST_F(FolderColorPickerTest, PointerInputPicksColoursInsideTheFieldAndTheStrip) {
    FolderColorPicker picker(QString("#AA8CE8"));
    picker.show();
    // The expected values come from the same conversion of the same colour, which is why they can
    // be compared as exact doubles.
    const HueSaturationBrightness purple = hsbFromColor(QColor(0xAA, 0x8C, 0xE8));
    EXPECT_DOUBLE_EQ(picker.field->hue(), purple.hue);
    EXPECT_DOUBLE_EQ(picker.hue->hue(), purple.hue);
    EXPECT_DOUBLE_EQ(picker.field->saturation, purple.saturation);
    EXPECT_DOUBLE_EQ(picker.field->brightness, purple.brightness);

    const QRegularExpression sixDigits("^#[0-9A-F]{6}$");
    // Read after show(), when the layout has given the field its size; the positions below are
    // computed from it.
    const QSize field = picker.field->size();
    struct Press {
        QPoint at;
        double saturation, brightness;
    };
    // Saturation grows to the right and brightness grows upwards. A point 40 pixels left of the
    // field and 40 below it is held to 0 and 0, and one beyond the top right corner to 1 and 1.
    const QList<Press> presses = {
        {{field.width() / 2, field.height() / 2}, 0.5, 0.5},
        {{-40, field.height() + 40}, 0, 0},  // dragged past the bottom left
        {{field.width() + 40, -40}, 1, 1},   // past the top right
    };
    for (const Press& press : presses) {
        QTest::mousePress(picker.field, Qt::LeftButton, {}, QPoint(field.width() / 2, field.height() / 2));
        // A move event names no button as changed but reports the left one as held, which is how a
        // widget recognises a drag. Each drag starts from the middle, so the end point alone
        // decides the values.
        QMouseEvent drag(QEvent::MouseMove, QPointF(press.at), picker.field->mapToGlobal(QPointF(press.at)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(picker.field, &drag);
        QTest::mouseRelease(picker.field, Qt::LeftButton, {}, press.at);
        EXPECT_NEAR(picker.field->saturation, press.saturation, 0.01);
        EXPECT_NEAR(picker.field->brightness, press.brightness, 0.01);
        EXPECT_TRUE(sixDigits.match(hexText(picker)).hasMatch()) << hexText(picker).toStdString();
        // Text and preview must describe the same colour, including at the corners, where the
        // values are held to their limits.
        EXPECT_EQ(picker.preview->color(), FolderColors::color(hexText(picker)));
        EXPECT_FALSE(picker.useDefault);
    }
    // The hue strip follows the pointer and stops at its ends.
    QTest::mouseClick(picker.hue, Qt::LeftButton, {}, QPoint(10, picker.hue->height() + 30));
    // The bottom of the strip is hue 0, so a click 30 pixels below it stops there.
    EXPECT_DOUBLE_EQ(picker.hue->hue(), 0);
    QTest::mouseClick(picker.hue, Qt::LeftButton, {}, QPoint(10, picker.hue->height() / 4));
    // Hue is measured from the bottom: a quarter of the way down from the top gives 1 - 1/4 =
    // 0.75. The field must take over the same hue, or it would offer shades of another colour.
    EXPECT_NEAR(picker.hue->hue(), 0.75, 0.01);
    EXPECT_DOUBLE_EQ(picker.field->hue(), picker.hue->hue());

    // A grey has no hue: the marker sits at the bottom.
    FolderColorPicker grey(QString("#808080"));
    EXPECT_DOUBLE_EQ(grey.hue->hue(), 0);
    EXPECT_DOUBLE_EQ(grey.field->saturation, 0);

    // The conversion back gives exactly the digits of a colour.
    for (const QString& text : FolderColorPicker::presetColors)
        EXPECT_EQ(hexFromHSB(hsbFromColor(FolderColors::color(text))), text);
}

TEST_F(FolderColorPickerTest, EveryWayOutButOKAnswersNothing) {
    const QList<std::pair<const char*, std::function<void(FolderColorPicker*)>>> ways = {
        {"Cancel", [](FolderColorPicker* p) { p->cancelButton->click(); }},
        {"Escape", [](FolderColorPicker* p) { QTest::keyClick(p->hex, Qt::Key_Escape); }},
        {"the close button", [](FolderColorPicker* p) { p->close(); }},
    };
    for (const auto& [name, leave] : ways) {
        FolderColorPicker picker(QString("#AA8CE8"));
        // The copy is made with an initializer because a structured binding cannot be captured by
        // its plain name before C++20.
        whenPickerOpens([leave = leave](FolderColorPicker* shown) {
            // A preset is clicked before leaving, so a choice that leaked out would show up in
            // selectedHex.
            shown->presets[0]->click();
            leave(shown);
        });
        EXPECT_FALSE(picker.pick()) << name;
        EXPECT_FALSE(picker.selectedHex.has_value()) << name;
        EXPECT_FALSE(picker.isVisible()) << name;
    }
    FolderColorPicker picker(std::nullopt);
    whenPickerOpens([](FolderColorPicker* shown) { shown->apply->click(); });
    // Nothing was changed, yet OK still counts as an answer: pick() returns true although no
    // colour was selected.
    EXPECT_TRUE(picker.pick());
}

TEST_F(FolderColorPickerTest, TheMenuCommandColoursEveryChosenFolderAlike) {
    TestDir dir({"A/", "B/", "C/", "note.txt"});
    Dialogs::startScript();
    Explorer window(QUrl::fromLocalFile(dir.path()));
    const QList<QUrl> both = {QUrl::fromLocalFile(dir.path("A")), QUrl::fromLocalFile(dir.path("B"))};
    QMenu menu;
    QAction* item = window.folderColorMenu(both, &menu);
    EXPECT_EQ(item->text(), "Folder color\u2026");
    // Without a submenu, the command leads straight to the picker.
    EXPECT_FALSE(item->menu());
    EXPECT_TRUE(item->isEnabled());
    // With no folders to colour, the command is still built but disabled.
    EXPECT_FALSE(window.folderColorMenu({}, &menu)->isEnabled());

    // The picker opens on the first folder's colour; OK colours both.
    FolderColors::shared().set("#EF6B73", {both[0]});
    // Captured by reference, which works because trigger() returns only after the picker has
    // closed; the checks can follow it directly for the same reason.
    QString shownFirst;
    whenPickerOpens([&shownFirst](FolderColorPicker* picker) {
        shownFirst = picker->hex->text();
        picker->presets[6]->click();
        picker->apply->click();
    });
    item->trigger();
    EXPECT_EQ(shownFirst, "#EF6B73");
    EXPECT_EQ(FolderColors::shared().hex(both[0]), "#AA8CE8");
    EXPECT_EQ(FolderColors::shared().hex(both[1]), "#AA8CE8");

    // Cancel leaves the store alone; Default then OK takes both colours away.
    const QVariantMap before = *Defaults::standard().dictionary(FolderColors::storageKey);
    whenPickerOpens([](FolderColorPicker* picker) {
        picker->presets[0]->click();
        picker->cancelButton->click();
    });
    item->trigger();
    // Comparing the whole stored dictionary also catches a change to a folder other than the two
    // chosen.
    EXPECT_EQ(Defaults::standard().dictionary(FolderColors::storageKey), before);
    whenPickerOpens([](FolderColorPicker* picker) {
        picker->defaultButton->click();
        picker->apply->click();
    });
    item->trigger();
    EXPECT_FALSE(FolderColors::shared().hex(both[0]).has_value());
    EXPECT_FALSE(FolderColors::shared().hex(both[1]).has_value());

    // The file list's menu offers it for the selected folders, files left out.
    window.table->clearSelection();
    // Selects A, B and note.txt but not C, so the selection mixes folders with a file. Each
    // select() adds a row to the ones before it, which is why the selection is cleared first.
    for (int row = 0; row < window.entries.size(); ++row)
        if (window.entries[row].name() != "C")
            window.table->selectionModel()->select(window.table->model()->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    std::unique_ptr<QMenu> listMenu(window.contextMenu());
    ASSERT_TRUE(listMenu);
    // Found by its text, so the test does not depend on where the menu places it.
    QAction* listItem = nullptr;
    for (QAction* action : listMenu->actions())
        if (action->text() == "Folder color\u2026") listItem = action;
    ASSERT_TRUE(listItem);
    whenPickerOpens([](FolderColorPicker* picker) {
        picker->presets[1]->click();
        picker->apply->click();
    });
    listItem->trigger();
    EXPECT_EQ(FolderColors::shared().hex(both[0]), "#F5A45D");
    EXPECT_EQ(FolderColors::shared().hex(both[1]), "#F5A45D");
    // C was not selected and must stay without a colour.
    EXPECT_FALSE(FolderColors::shared().hex(QUrl::fromLocalFile(dir.path("C"))).has_value());

    // An item that carries no choice does nothing.
    QAction stray(QStringLiteral("Folder color\u2026"));
    // No picker answer is prepared here, so a picker opened by mistake would block the test.
    window.customFolderColor(&stray);

    // The navigation pane's menu offers the command for the row's own location.
    for (int row = 0; row < window.places.size(); ++row) {
        // Section headings are skipped. The first row with a location is enough, and the loop ends
        // after it.
        if (window.places[row].isSection()) continue;
        std::unique_ptr<QMenu> paneMenu(window.sidebarMenu(row));
        ASSERT_TRUE(paneMenu);
        const QList<QAction*> actions = paneMenu->actions();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_EQ(actions.last()->text(), "Folder color\u2026");
        FolderColors::shared().set(std::nullopt, {});
        whenPickerOpens([](FolderColorPicker* picker) {
            picker->presets[4]->click();
            picker->apply->click();
        });
        actions.last()->trigger();
        EXPECT_EQ(FolderColors::shared().hex(window.places[row].url), "#58C9CF");
        break;
    }
    Dialogs::stopScript();
}

// Another instance holding the settings file past the wait: the colour is not kept, and the
// person is told so rather than finding it gone at the next start.
TEST_F(FolderColorPickerTest, AColourTheSettingsFileDidNotTakeIsSaidSo) {
    TestDir dir({"A/"});
    Dialogs::startScript();
    Explorer window(QUrl::fromLocalFile(dir.path()));
    const QUrl folder = QUrl::fromLocalFile(dir.path("A"));
    QMenu menu;
    QAction* item = window.folderColorMenu({folder}, &menu);
    // Takes the lock file beside the settings file, so the save started by OK finds it held even
    // though both run in one process.
    QLockFile held(Defaults::standard().filePath() + ".lock");
    held.setStaleLockTime(0);
    // A zero timeout means no waiting: the lock has to be free at this point, or the test would
    // not be the one holding it.
    ASSERT_TRUE(held.tryLock(0));
    whenPickerOpens([](FolderColorPicker* picker) {
        picker->presets[2]->click();
        picker->apply->click();
    });
    item->trigger();
    // Released only after trigger() has returned, when the save has already given up; an earlier
    // release could let it succeed.
    held.unlock();
    QList<Dialogs::Record> alerts;
    for (const Dialogs::Record& record : Dialogs::records())
        if (record.kind == "alert") alerts.append(record);
    // Fatal, because the next lines read the first alert.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].title, "Folder color not saved");
    EXPECT_EQ(alerts[0].text, "The settings file stayed locked by another program or could not be written. Try again.");
    // Drops what is held in memory, so the check below sees what the file kept and not the colour
    // just picked.
    Defaults::resetForTesting();
    EXPECT_FALSE(FolderColors::shared().hex(folder).has_value());
    Dialogs::stopScript();
}

}  // namespace
