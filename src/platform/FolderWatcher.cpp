#include "platform/FolderWatcher.h"

FolderWatcher::FolderWatcher(const QString& path, std::function<void()> changed)
    : path(path), changed(std::move(changed)) {}

FolderWatcher::~FolderWatcher() = default;
