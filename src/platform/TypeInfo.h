#pragma once

#include <QString>

// What the desktop's shared MIME database says about a file, by its name alone: nothing here
// opens or sniffs a file, so a listing of any size costs one lookup per extension.
namespace TypeInfo {

// The type's description ("PNG image"), or an empty text when the extension names no type.
QString description(const QString& fileName);

// The description, or "File" when there is none.
QString kindForFile(const QString& fileName);

// The MIME type name for the file's name ("image/png"), or "" when unknown.
QString mimeTypeName(const QString& fileName);

bool isImage(const QString& fileName);
bool isAudio(const QString& fileName);
bool isVideo(const QString& fileName);
bool isText(const QString& fileName);

// A folder whose extension marks a bundle that the desktop shows as one item.
bool isPackageName(const QString& folderName);

// The text after the last dot of a name, as a path extension ("" for none or a leading dot only).
QString pathExtension(const QString& fileName);

}  // namespace TypeInfo
