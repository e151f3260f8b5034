/*
 * Opens an Explorer window on a temporary folder and lets a test select and read its rows by file
 * name. The constructor makes the files, switches to a private home, resets the defaults and
 * starts the dialog script before it creates the window, so the window sees all of that from its
 * start. The helpers work on the window's current entries, so a test has to wait for the listing
 * before using them.
 */
#pragma once

#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "platform/Defaults.h"
#include "platform/Dialogs.h"

// A window on a temporary folder, with alerts recorded instead of shown and fresh defaults.
struct ExplorerFixture {
    explicit ExplorerFixture(const QStringList& names) : ExplorerFixture(names, nullptr) {}
    // `beforeWindow` runs once the folder is made, before the window opens on it.
    ExplorerFixture(const QStringList& names, const std::function<void(const TestDir&)>& beforeWindow) : dir(names) {
        // Runs before the switch to the private home; the constructor without a hook passes null,
        // which is skipped.
        if (beforeWindow) beforeWindow(dir);
        usePrivateHome();
        Defaults::resetForTesting();
        Dialogs::startScript();
        Dialogs::clearRecords();
        window = std::make_unique<Explorer>(QUrl::fromLocalFile(dir.path()));
    }
    ~ExplorerFixture() {
        // The window goes while dialogs are still scripted and its folder still exists.
        window.reset();
        Dialogs::stopScript();
    }

    // Puts the window on the (offscreen) screen so clicks reach its rows.
    bool showOnScreen() const {
        window->resize(900, 500);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    QStringList shownNames() const {
        QStringList names;
        for (const Entry& entry : window->entries) names.append(entry.name());
        return names;
    }

    // Gives the first match, or -1 when the name is not listed.
    int rowOf(const QString& name) const {
        for (int row = 0; row < window->entries.size(); ++row)
            if (window->entries[row].name() == name) return row;
        return -1;
    }

    void select(const QStringList& names) const {
        window->table->clearSelection();
        for (const QString& name : names)
            window->table->selectionModel()->select(window->table->rows()->index(rowOf(name), 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QStringList selectedNames() const {
        QStringList names;
        for (const Entry& entry : window->selected()) names.append(entry.name());
        return names;
    }

    TestDir dir;
    std::unique_ptr<Explorer> window;
};
