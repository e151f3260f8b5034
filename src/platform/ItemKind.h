#pragma once

#include <QString>

#include <sys/types.h>

// How a sentence names an item that is no regular file, from the type bits of its mode: "a named
// pipe", "a socket", "a device", "a folder"; empty for a regular file, a link or an unknown type.
QString kindOfItem(mode_t mode);

// "“Project/pipe” is a named pipe": what such an item is, for a sentence that goes on ("… and was
// left out.") or ends there; empty where kindOfItem() is. For a symbolic link, `mode` being that
// of what it leads to: "“x.wav” is a link to a device".
QString whatItemIs(const QString& name, mode_t mode, bool link = false);
