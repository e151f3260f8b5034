#pragma once

#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>

#include "panels/PropertiesFacts.h"

// Measures the items of a properties window: every given folder is walked to the bottom and
// the logical size and disk allocation of everything in it are added up. Hidden items and
// package contents count; symbolic links count as items of their own and are never
// followed; an item reached twice (a hard link, a folder given beneath another) counts once;
// virtual file systems (/proc, /sys and the like) are not entered, as their sizes describe
// no disk. The walk runs on the caller's thread and on the idle threads of the pool kept for
// long work, which it hands whole subfolders to, opening each folder relative to its parent's
// descriptor.
namespace PropertiesSizeScanner {

using Cancelled = std::function<bool()>;
using Progress = std::function<void(const PropertiesSizeSummary&)>;

// `isCancelled` is asked before each given item, before each listed item and after a folder
// that cannot be read, on whichever thread lists it, so it must be safe to call from any
// thread; when it answers true the scan stops with `cancelled` set. `progress` receives a
// copy of the running totals at most every quarter second while folders are listed, never
// after the last item: the returned summary is the final one. It is called on the calling
// thread only.
PropertiesSizeSummary scan(const QList<QUrl>& urls, const Cancelled& isCancelled = {},
                           const Progress& progress = {});

// How the walk opens a folder: `parent` is an open folder's descriptor (AT_FDCWD for a
// given item's full path); the answer is a new descriptor, or -1 with errno set. openat(2)
// unless replaced: the test suite runs as root, where no folder refuses to be read, so its
// tests put a refusing opener in place. The interval between progress reports is theirs to
// shorten too. Each scan takes the settings current when it starts.
using FolderOpener = std::function<int(int parent, const char* name)>;
void setFolderOpener(FolderOpener opener);  // an empty opener restores openat(2)
void setProgressInterval(std::chrono::milliseconds interval);

}  // namespace PropertiesSizeScanner
