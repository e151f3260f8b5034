#include <gtest/gtest.h>

#include <QMimeDatabase>

#include "platform/TypeInfo.h"

namespace {

// The cache keyed by extension must never answer for a name the database answers otherwise:
// whole names, names with a longer ending, and extensions whose case matters.
TEST(TypeInfo, GivesTheDatabasesAnswerForEveryName) {
    const char* names[] = {"notes.txt", "x.c",        "x.C",        "CMakeLists.txt", "Makefile", "makefile",
                           "a.gz",      "a.tar.gz",   "A.TAR.GZ",   "README",         "README.md", "backup~",
                           "x.PNG",     "photo.png",  ".desktop",   "core",           "plain",     "x.",
                           "meson.build", "a.b.c.txt", "x.tar",     "archive.tar.bz2",
                           // Longer endings met before and after the plain extension they end in.
                           "book.fb2.zip", "book.zip",   "BOOK.FB2.ZIP", ".fb2.zip", "fb2.zip",  "x.lz",
                           "x.tar.lz",     "x.1",        "x.anim3",      "x.animj",  "x.anim",   "libx.so",
                           "libx.so.1",    "libx.so.1.2", "libx.so.1.a", "a.so.b"};
    const QMimeDatabase database;
    // Twice: the second round reads whatever the first one cached.
    for (int round = 0; round < 2; ++round)
        for (const char* name : names) {
            const QList<QMimeType> types = database.mimeTypesForFileName(name);
            const QString expected = types.isEmpty() ? QString() : types.first().name();
            EXPECT_EQ(TypeInfo::mimeTypeName(name), expected) << name << " round " << round;
        }
}

}  // namespace
