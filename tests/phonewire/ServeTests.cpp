/*
 * Drives real phonewire processes against a simulated phone and checks their replies, exit codes
 * and effects. A StandardPhone writes the phone's description to disk, and a ServedPhonewire or
 * runOnce starts phonewire on it. Both processes share that description: a test saves its changes
 * before phonewire is to see them, and reloads before it looks at what phonewire did. Requests are
 * JSON arrays of words, one to a line, and replies are compared as parsed objects except where the
 * exact bytes matter. Replies are read in step with requests, so each request's answer is taken
 * before the next is sent.
 */
#include "PhonewireProcess.h"

#include "common/FifoInput.h"

#include <gtest/gtest.h>

#include "phone/PhoneRecords.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

namespace {

// A literal's bytes, NUL bytes included.
template <std::size_t size>
QByteArray bytes(const char (&text)[size]) {
    // The array's size counts the closing NUL, hence the minus one. Building from the pointer
    // alone would stop at the first NUL inside, and the cases about raw NULs would lose their
    // point.
    return QByteArray(text, qsizetype(size - 1));
}

TEST(PhonewireWithoutPhone, ScanAnswersNoPhoneAndFails) {
    // This machine has libmtp and no phone attached.
    const OneShot result = runOnce({"scan"});
    // With no simulated phone named, runOnce removes PHONEWIRE_SIM from the environment, so the
    // real device search runs. An error reply goes with exit status 1.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, QByteArray(R"({"error":"No Android phone available. Unlock it and choose File Transfer (MTP)."})"));
}

TEST(PhonewireServe, AnswersEachRequestWithItsReplyShape) {
    StandardPhone standard;
    ServedPhonewire wire(standard.path());
    struct Case {
        const char* request;
        const char* reply;
    };
    // All cases share one process and one phone, so none may alter what a later one lists; the
    // changing requests here are all ones that fail. The last two tell a missing thumbnail from
    // one that cannot be stored: object 4 has none, while object 2 has one but the target folder
    // does not exist.
    const Case cases[] = {
        {R"([])", R"({"name":"Pixel 7","items":[
            {"id":4294967295,"storage":65537,"name":"Internal shared storage","folder":true,"size":1000},
            {"id":4294967295,"storage":131073,"name":"SD card","folder":true,"size":2000}]})"},
        {R"(["65537","4294967295"])", R"({"name":"Pixel 7","items":[
            {"id":1,"storage":65537,"name":"DCIM","folder":true,"size":0,"modified":1700000000},
            {"id":3,"storage":65537,"name":"Empty","folder":true,"size":0,"modified":1700000200},
            {"id":4,"storage":65537,"name":"notes.txt","folder":false,"size":5,"modified":1700000300}]})"},
        {R"(["65537","1"])", R"({"name":"Pixel 7","items":[
            {"id":2,"storage":65537,"name":"photo.jpg","folder":false,"size":10,"modified":1700000100}]})"},
        {R"(["65537","3"])", R"({"name":"Pixel 7","items":[]})"},
        {R"(["scan"])", R"({"name":"Android USB"})"},
        {R"(["scan","extra"])", R"({"name":"Android USB"})"},
        {R"(["info","2"])", R"({"name":"Pixel 7","items":[],"width":4000,"height":3000,"created":"20231114T221320"})"},
        {R"(["info","4"])", R"({"name":"Pixel 7","items":[],"width":0,"height":0})"},
        // Four words starting with "info" are a listing of storage 0.
        {R"(["info","1","2","3"])", R"({"name":"Pixel 7","items":[],"error":"Could not read this folder. Reconnect the phone and try again."})"},
        {R"(["65537","99"])", R"({"name":"Pixel 7","items":[],"error":"Could not read this folder. Reconnect the phone and try again."})"},
        {R"(["lonely"])", R"({"name":"Pixel 7","items":[],"error":"Could not read this folder. Reconnect the phone and try again."})"},
        {R"(["delete","0"])", R"({"name":"Pixel 7","items":[],"error":"Could not delete this item from the phone."})"},
        {R"(["delete","4294967295"])", R"({"name":"Pixel 7","items":[],"error":"Could not delete this item from the phone."})"},
        {R"(["delete","77"])", R"({"name":"Pixel 7","items":[],"error":"Could not delete this item from the phone."})"},
        {R"(["rename","77","x"])", R"({"name":"Pixel 7","items":[],"error":"Could not rename this item on the phone."})"},
        {R"(["rename","4","a\u0000b"])", R"({"name":"Pixel 7","items":[],"error":"Could not rename this item on the phone."})"},
        {R"(["mkdir","65537","4294967295","DCIM"])", R"({"name":"Pixel 7","items":[],"error":"Could not create the folder on the phone."})"},
        {R"(["move","4","65537","77"])", R"({"name":"Pixel 7","items":[],"error":"This phone could not move the item. The original was kept."})"},
        {R"(["thumb","4","/nonexistent/t.jpg"])", R"({"name":"Pixel 7","items":[],"error":"No thumbnail available from phone."})"},
        {R"(["thumb","2","/nonexistent/t.jpg"])", R"({"name":"Pixel 7","items":[],"error":"Could not save thumbnail."})"},
    };
    for (const Case& c : cases) {
        // A line feed would end the request early, so one inside a literal would be sent as a
        // space.
        const QList<QByteArray> lines = wire.ask(QByteArray(c.request).replace('\n', ' '));
        // Exactly one line also means that none of these requests reports progress.
        ASSERT_EQ(lines.size(), 1) << c.request;
        // Compared as objects, so the order of keys and the spacing are free, but a missing or
        // extra key fails.
        EXPECT_EQ(QJsonDocument::fromJson(lines.first()).object(), json(c.reply))
            << c.request << "\n got " << lines.first().constData();
    }
    // Nothing was written besides the replies, one line feed each.
    EXPECT_FALSE(wire.process.waitForReadyRead(100));
}

TEST(PhonewireServe, ChangesThePhoneAndKeepsTheChanges) {
    StandardPhone standard;
    {
        // The block's end closes this process's input and waits for it to exit, so its changes are
        // on disk before the phone is read again.
        ServedPhonewire wire(standard.path());
        const QJsonObject made = wire.reply(R"(["mkdir","65537","4294967295","Music"])");
        ASSERT_FALSE(made.contains("error")) << QJsonDocument(made).toJson().constData();
        // The phone picks the new folder's id, so it is taken from the reply and built into the
        // move below. Were it 5, that line would read ["move","4","65537","5"].
        const QByteArray music = QByteArray::number(made.value("id").toInteger());
        EXPECT_EQ(wire.reply(R"(["rename","4","todo.txt"])"), json(R"({"name":"Pixel 7","items":[]})"));
        EXPECT_EQ(wire.reply(R"(["move","4","65537",")" + music + R"("])"), json(R"({"name":"Pixel 7","items":[]})"));
        // DCIM holds the photo, object 2, which has to vanish along with it.
        EXPECT_EQ(wire.reply(R"(["delete","1"])"), json(R"({"name":"Pixel 7","items":[]})"));
    }
    // A new phonewire sees the phone as the last one left it.
    standard.phone.reload();
    ServedPhonewire wire(standard.path());
    const QJsonArray root = wire.reply(R"(["65537","4294967295"])").value("items").toArray();
    QStringList names;
    for (const QJsonValue& item : root) names << item.toObject().value("name").toString();
    // DCIM was deleted and the renamed file moved into Music, which leaves the old Empty and the
    // new folder.
    EXPECT_EQ(names, QStringList({"Empty", "Music"}));
    const auto music = standard.phone.find(standard.internal, phoneRootId, "Music");
    ASSERT_TRUE(music);
    EXPECT_TRUE(standard.phone.find(standard.internal, *music, "todo.txt"));
    EXPECT_FALSE(standard.phone.object(2)) << "deleting a folder deletes what it holds";
}

TEST(PhonewireServe, BadLineEndsTheLoopQuietly) {
    // Each entry carries its own line feed, since endsWith() adds none. Raw literals cannot hold
    // that escape, so it follows as a separate piece. In "a\x01" "b" the split keeps the b from
    // being read as another hex digit.
    const QByteArray badLines[] = {
        "\n", "   \n", "not json\n", "{}\n", "\"text\"\n", R"(["info", 5])" "\n", "[null]\n",
        "[\"\xff\xfe\"]\n", R"(["a"] trailing)" "\n", R"([["nested"]])" "\n",
        // What a lenient parser lets through, each of which could name another item:
        R"(["rename","4","\?"])" "\n",                       // unknown escapes
        R"(["rename","4","\x41"])" "\n",
        QByteArray("[\"\\\xff\"]\n"),                      // invalid UTF-8 behind a backslash
        bytes("[\"rename\",\"4\",\"a\x01" "b\"]\n"),     // raw control character
        bytes("[\"rename\",\"4\",\"a\0b\"]\n"),          // raw NUL inside a string
        bytes("[\"scan\"]\0[\"delete\",\"1\"]\n"),      // NUL after the value
        R"(["rename","4","\ud800"])" "\n",                   // unpaired surrogates
        R"(["rename","4","s\udc00x"])" "\n",
        R"(["rename","4","\ud800\u0041"])" "\n",
        "\xEF\xBB\xBF[\"scan\"]\n",                          // a byte order mark
    };
    StandardPhone standard;
    for (const QByteArray& line : badLines) {
        // A bad line ends the process, so every case needs a fresh one.
        ServedPhonewire wire(standard.path());
        // Shows that this process was up and answering, so the silent exit below is due to the bad
        // line and not to a failed start.
        ASSERT_EQ(wire.ask("[\"scan\"]").size(), 1);
        // Shown in hex on failure, because several lines hold bytes that cannot be printed.
        EXPECT_TRUE(wire.endsWith(line)) << line.toHex().constData();
    }
    standard.phone.reload();
    EXPECT_EQ(standard.phone.object(4)->value("name").toString(), "notes.txt") << "no bad line renamed anything";
    EXPECT_TRUE(standard.phone.object(1)) << "no bad line deleted anything";
}

TEST(PhonewireServe, NamesReachThePhoneExactly) {
    StandardPhone standard;
    ServedPhonewire wire(standard.path());
    struct Case {
        const char* escaped;
        QString name;
    };
    const Case cases[] = {
        {R"(\ufeffnotes.txt)", QChar(0xFEFF) + QString("notes.txt")},
        {R"(caf\u00e9 \ud83d\ude00.txt)", QString::fromUtf8("café 😀.txt")},
        {R"(a\"b\\c\u007f)", QString("a\"b\\c") + QChar(0x7F)},
        {"\xE2\x80\xAEtxt.exe", QString::fromUtf8("\xE2\x80\xAEtxt.exe")},
    };
    for (const Case& c : cases) {
        // Put together by hand, because a JSON writer would choose its own escapes and the ones
        // under test would be lost.
        const QJsonObject reply = wire.reply(QByteArray(R"(["rename","4",")") + c.escaped + "\"]");
        EXPECT_FALSE(reply.contains("error")) << c.escaped;
        standard.phone.reload();
        EXPECT_EQ(standard.phone.object(4)->value("name").toString(), c.name) << c.escaped;
        // ...and comes back the same way, byte for byte, as the app reads it.
        const QList<QByteArray> lines = wire.ask(R"(["65537","4294967295"])");
        // Uses the app's own reply reader, so both ends of the exchange are covered. With no line
        // at all, value(0) gives an empty one instead of reading past the list.
        const auto listed = PhoneReply::fromLine(lines.value(0));
        ASSERT_TRUE(listed && listed->items) << lines.value(0).constData();
        // The root lists objects 1, 3 and 4 in that order, so the renamed file is the last item.
        EXPECT_EQ(listed->items->last().name, c.name) << c.escaped;
    }
}

TEST(PhonewireServe, MalformedIdsActOnNothing) {
    StandardPhone standard;
    // Nothing creates this file beforehand, so its absence at the end shows that get and thumb
    // wrote nothing.
    const QString target = standard.local("out");
    // A real, readable file, so the put below can fail for its folder id and not for a missing
    // source.
    const QString source = standard.local("source.txt");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    // Closing writes out what is buffered, so the data is on disk before phonewire could open the
    // file.
    file.close();
    ServedPhonewire wire(standard.path());
    const char* const deleteFailed = "Could not delete this item from the phone.";
    struct Case {
        QStringList words;
        const char* error;  // null: "info", which never fails and answers 0 by 0
    };
    // 4294967297 is 1 past 2^32, so cut to 32 bits it names object 1 (DCIM), 4294967298 the photo.
    const Case cases[] = {
        {{"delete", "4294967297"}, deleteFailed},
        {{"delete", " +2"}, deleteFailed},
        {{"delete", "2abc"}, deleteFailed},
        {{"delete", "-4294967294"}, deleteFailed},
        {{"delete", ""}, deleteFailed},
        {{"delete", "0x2"}, deleteFailed},
        {{"delete", "2 "}, deleteFailed},
        {{"rename", "4294967300", "x"}, "Could not rename this item on the phone."},
        {{"move", "4294967300", "65537", "3"}, "This phone could not move the item. The original was kept."},
        {{"move", "4", "65537", "4294967299"}, "This phone could not move the item. The original was kept."},
        {{"mkdir", "65537", "4294967297", "New"}, "Could not create the folder on the phone."},
        {{"mkdir", "+65537", "4294967295", "New"}, "Could not create the folder on the phone."},
        {{"get", "4294967300", target}, "Download failed. Keep the phone unlocked and connected."},
        {{"put", "65537", "4294967299", source}, "Upload failed. Check the phone and available space."},
        {{"thumb", "4294967298", target}, "No thumbnail available from phone."},
        {{"65537", "4294967297"}, "Could not read this folder. Reconnect the phone and try again."},
        {{"65537 ", "1"}, "Could not read this folder. Reconnect the phone and try again."},
        {{"info", "4294967298"}, nullptr},
    };
    for (const Case& c : cases) {
        // The compact form is needed here: the indented one spreads over several lines, and
        // phonewire would take each as a request.
        const QJsonObject reply = wire.reply(QJsonDocument(QJsonArray::fromStringList(c.words)).toJson(QJsonDocument::Compact));
        const std::string what = c.words.join('|').toStdString();
        if (c.error) {
            EXPECT_EQ(reply.value("error").toString(), c.error) << what;
            EXPECT_TRUE(reply.value("items").toArray().isEmpty()) << what;
        } else {
            // Cut to 32 bits, 4294967298 would be object 2 and the answer 4000 by 3000 with a
            // date. The zeros show that the id was not cut.
            EXPECT_EQ(reply, json(R"({"name":"Pixel 7","items":[],"width":0,"height":0})")) << what;
        }
    }
    standard.phone.reload();
    // DCIM, Empty and notes.txt. A cut id would have deleted DCIM, moved notes.txt away or changed
    // its name.
    EXPECT_EQ(standard.phone.children(standard.internal, phoneRootId).size(), 3u) << "nothing made, moved or deleted";
    EXPECT_EQ(standard.phone.children(standard.internal, 1).size(), 1u);
    // Empty is object 3, the place where 4294967299 would point after a cut, for both the move and
    // the put.
    EXPECT_TRUE(standard.phone.children(standard.internal, 3).empty());
    EXPECT_EQ(standard.phone.object(4)->value("name").toString(), "notes.txt");
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(PhonewireServe, NamesThatAreNotOneNameAreRefused) {
    // A phone that takes whatever libmtp passes on, so only phonewire stands in the way.
    StandardPhone standard;
    standard.phone.setValue("acceptsAnyName", true);
    standard.phone.save();
    ServedPhonewire wire(standard.path());
    // The default QString goes out as an empty word, so the empty name is covered too.
    for (const QString& name : {QString(), QString("."), QString(".."), QString("a/b"), QString("/"), QString("../x")}) {
        const auto request = [&](QStringList words) {
            return wire.reply(QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact));
        };
        EXPECT_EQ(request({"rename", "4", name}).value("error").toString(), "Could not rename this item on the phone.")
            << name.toStdString();
        // The folder is to be made inside Empty, so checking that Empty has no children afterwards
        // covers all six names.
        EXPECT_EQ(request({"mkdir", "65537", "3", name}).value("error").toString(),
                  "Could not create the folder on the phone.")
            << name.toStdString();
    }
    standard.phone.reload();
    EXPECT_EQ(standard.phone.object(4)->value("name").toString(), "notes.txt");
    EXPECT_TRUE(standard.phone.children(standard.internal, 3).empty());
    // The phone itself still takes a proper name.
    EXPECT_FALSE(wire.reply(R"(["rename","4","todo.txt"])").contains("error"));
}

TEST(PhonewireServe, OverlongLineIsAnsweredAndTheLoopGoesOn) {
    StandardPhone standard;
    ServedPhonewire wire(standard.path());
    // A listing whose folder word fills the line up to exactly the limit, then one byte more.
    const qsizetype limit = qsizetype(16) << 20;
    // These 10 bytes and the closing quote and bracket leave room for 16777216 - 10 - 2 = 16777204
    // digits in a line of the limit.
    const QByteArray head = R"(["65537",")";
    const QByteArray atLimit = head + QByteArray(limit - head.size() - 2, '7') + "\"]";
    // Guards the arithmetic, since the test means nothing if the line misses the boundary. The
    // line feed that ask() adds is not counted.
    ASSERT_EQ(atLimit.size(), limit);
    EXPECT_EQ(wire.reply(atLimit).value("error").toString(),
              "Could not read this folder. Reconnect the phone and try again.")
        << "a line of the limit is read, and its id does not fit";
    // One digit more than before, which makes 16777217 bytes.
    const QByteArray overLimit = head + QByteArray(limit - head.size() - 1, '7') + "\"]";
    // Compared as exact bytes: this reply has neither name nor items, because the request was not
    // parsed.
    EXPECT_EQ(wire.ask(overLimit), QList<QByteArray>({R"({"error":"Request too long. Use shorter names and paths."})"}));
    // Had part of the long line been left in the input, it would be read in front of this request
    // and spoil its reply.
    EXPECT_EQ(wire.reply(R"(["scan"])"), json(R"({"name":"Android USB"})"));
}

// The bytes of an over-long line that the reader had not yet discarded when the input ended
// once came back as a line of their own, and ran.
TEST(PhonewireServe, TheTailOfAnOverlongLastLineIsNotARequest) {
    StandardPhone standard;
    QTemporaryDir scratch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The helper starts phonewire itself, so it is given the simulated phone through this
    // environment.
    environment.insert("PHONEWIRE_SIM", standard.path());
    // The tail is a valid request that would delete DCIM. One error line and nothing after it
    // means the tail was not answered as a line of its own.
    EXPECT_EQ(answersToOverlongLastLine(PHONEWIRE_PATH, environment, scratch.path(), R"(["delete","1"])"),
              QByteArray("{\"error\":\"Request too long. Use shorter names and paths.\"}\n"));
    standard.phone.reload();
    EXPECT_TRUE(standard.phone.object(1)) << "the tail deleted DCIM";
}

TEST(PhonewireServe, SizesPastTheSignedRangeGoOutWhole) {
    StandardPhone standard;
    const quint64 huge = 18446744073709549568ull;  // 2^64 - 2048: past 2^63 - 1, exact as a double
    // StandardPhone puts nothing on the card, so this file is the sole item in its listing.
    standard.phone.addEntry(standard.card, phoneRootId, "huge.bin", false, huge);
    standard.phone.save();
    ServedPhonewire wire(standard.path());
    const QList<QByteArray> lines = wire.ask(R"(["131073","4294967295"])");
    ASSERT_EQ(lines.size(), 1);
    // Searched in the raw line, since a parser might round the number or change its type first.
    // Printed as a signed 64-bit value it would come out as -2048.
    EXPECT_TRUE(lines.first().contains("\"size\":18446744073709549568")) << lines.first().constData();
    const auto reply = PhoneReply::fromLine(lines.first());
    ASSERT_TRUE(reply && reply->items && reply->items->size() == 1) << lines.first().constData();
    // Checks that the app's reader keeps the full value as well, after the writing side has been
    // checked above.
    EXPECT_EQ(reply->items->first().size, huge);
}

TEST(PhonewireServe, LastLineWithoutLineFeedIsAnswered) {
    StandardPhone standard;
    ServedPhonewire wire(standard.path());
    // Written directly, because ask() would add the line feed whose absence is the point here.
    wire.process.write(R"(["scan"])");
    // The end of input has to stand in for the line feed; without it phonewire would go on waiting
    // for the rest of the line.
    wire.process.closeWriteChannel();
    ASSERT_TRUE(wire.process.waitForFinished(10000));
    // The reply gets its line feed although the request had none.
    EXPECT_EQ(wire.process.readAllStandardOutput(), QByteArray("{\"name\":\"Android USB\"}\n"));
    EXPECT_EQ(wire.process.exitCode(), 0);
}

TEST(PhonewireOneShot, AnswersOneRequestWithoutLineFeed) {
    StandardPhone standard;
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* reply;
    };
    // Without arguments the storages are listed, like an empty array in serve mode. An error reply
    // makes the exit status 1.
    const Case cases[] = {
        {{}, 0, R"({"name":"Pixel 7","items":[
            {"id":4294967295,"storage":65537,"name":"Internal shared storage","folder":true,"size":1000},
            {"id":4294967295,"storage":131073,"name":"SD card","folder":true,"size":2000}]})"},
        {{"scan"}, 0, R"({"name":"Android USB"})"},
        {{"65537", "1"}, 0, R"({"name":"Pixel 7","items":[
            {"id":2,"storage":65537,"name":"photo.jpg","folder":false,"size":10,"modified":1700000100}]})"},
        {{"delete", "0"}, 1, R"({"name":"Pixel 7","items":[],"error":"Could not delete this item from the phone."})"},
        // "--serve" with more words is one request whose first word is "--serve": a listing.
        {{"--serve", "1"}, 1, R"({"name":"Pixel 7","items":[],"error":"Could not read this folder. Reconnect the phone and try again."})"},
    };
    for (const Case& c : cases) {
        const OneShot result = runOnce(c.arguments, standard.path());
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        // Here the reply is the whole output, so it has no line feed to mark its end as in serve
        // mode.
        EXPECT_FALSE(result.output.endsWith('\n')) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(result.output).object(), json(c.reply)) << result.output.constData();
    }
    // One-shot opens and releases the phone within its request.
    standard.phone.reload();
    // Five runs but four opens, because scan does not open the phone. The refused delete and the
    // failed listing do count.
    EXPECT_EQ(standard.phone.openCount(), 4);
}

TEST(PhonewireSession, KeptReleasedAndReopenedByTheRules) {
    StandardPhone standard;
    SimulatedPhoneFixture& phone = standard.phone;
    ServedPhonewire wire(standard.path());
    // The count is kept in the description that phonewire updates, so it is read again for each
    // check. That also brings this side up to date before a test changes and saves the phone.
    auto opens = [&] {
        phone.reload();
        return phone.openCount();
    };

    wire.reply(R"([])");
    wire.reply(R"(["65537","1"])");
    EXPECT_EQ(opens(), 1) << "the session is reused";

    // Object 4 has no thumbnail and object 77 does not exist, so both a failed thumb and an info
    // without a result are followed by a listing on the same session.
    wire.reply(R"(["thumb","4","/nonexistent/x"])");
    wire.reply(R"(["info","77"])");
    wire.reply(R"([])");
    EXPECT_EQ(opens(), 1) << "a failed thumb keeps the session";

    wire.reply(R"(["65537","99"])");
    // The failed listing still ran on the first session; it is this request that has to open the
    // second.
    wire.reply(R"([])");
    EXPECT_EQ(opens(), 2) << "a failed listing releases it";

    wire.reply(R"(["scan"])");
    EXPECT_EQ(opens(), 2) << "scan never opens the phone";

    // A new address stands for the phone being plugged in again, so the session held for the old
    // one must not be used.
    phone.setUsbAddress(1, 9);
    phone.save();
    wire.reply(R"([])");
    EXPECT_EQ(opens(), 3) << "another first device is opened afresh";

    phone.setPresent(false);
    phone.save();
    // This scan lets phonewire notice the loss. If the phone came back before any request, nothing
    // here would show the session being given up.
    EXPECT_EQ(wire.reply(R"(["scan"])"),
              json(R"({"error":"No Android phone available. Unlock it and choose File Transfer (MTP)."})"));
    phone.reload();
    phone.setPresent(true);
    phone.save();
    wire.reply(R"([])");
    // The address is the same as before the loss, so a change of device cannot explain the fourth
    // open.
    EXPECT_EQ(opens(), 4) << "losing the phone releases the session";
}

TEST(PhonewireSession, EmptyFolderIsNotUnreadableWhenTheNameQueryLeftAnError) {
    StandardPhone standard;
    // Reading the name leaves an error behind and yields no name. The empty listing that follows
    // must not take that old error for its own, and the reply falls back to "Android USB".
    standard.phone.setValue("friendlyNameError", true);
    standard.phone.setFriendlyName(std::nullopt);
    standard.phone.save();
    ServedPhonewire wire(standard.path());
    // Compared as a whole object, so an added "error" key would fail the test.
    EXPECT_EQ(wire.reply(R"(["65537","3"])"), json(R"({"name":"Android USB","items":[]})"));
}

TEST(PhonewireSession, StorageQueryFailureStillListsKnownStorages) {
    StandardPhone standard;
    // No count is given here, unlike the one-time faults that other tests set.
    standard.phone.setFault("storages", {{"fail", true}});
    standard.phone.save();
    ServedPhonewire wire(standard.path());
    const QJsonObject reply = wire.reply("[]");
    EXPECT_EQ(reply.value("error").toString(),
              "Phone storage is unavailable. Unlock the phone and allow access to its files.");
    // The error and the items come in one reply, so a reader must not assume that an error means
    // an empty list.
    EXPECT_EQ(reply.value("items").toArray().size(), 2);
}

TEST(PhonewireSession, PhoneThatCannotBeOpenedIsDiagnosed) {
    struct Case {
        QString owner;
        QString sentence;
    };
    const Case cases[] = {
        {"gvfsd-mtp (2211)", "The desktop's phone and camera service is using this phone. Eject the phone in the "
                             "desktop's file manager, then click Refresh."},
        {"android-file-tr (412)", "Another app is using this phone. Close the other transfer app, then click Refresh."},
        {"", "Cannot connect to the phone. Unlock it, allow file access, then click Refresh."},
    };
    for (const Case& c : cases) {
        // A new phone for each case, so that one owner's failure does not carry over into the
        // next.
        StandardPhone standard;
        // The string has the form that mtpInterfaceOwner returns, name and process id, or is empty
        // when no holder is found.
        standard.phone.setOpenFailure(c.owner);
        standard.phone.save();
        // Without arguments phonewire lists the storages, which makes it open the phone and so
        // meet the failure.
        const OneShot result = runOnce({}, standard.path());
        EXPECT_EQ(result.exitCode, 1);
        // The error is the entire reply. Failures after a successful open carry the name and items
        // too, but here no phone could be asked for them.
        EXPECT_EQ(QJsonDocument::fromJson(result.output).object(), QJsonObject({{"error", c.sentence}}))
            << c.owner.toStdString();
    }
}

}  // namespace
