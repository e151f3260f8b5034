#pragma once

#include <QString>

// The scope menu's item titles and the scope button's tool tip, by scope (0 this folder,
// 1 with subfolders, 2 everywhere) and by whether the tab shows the phone.
QString searchScopeTitle(int scope, bool phone);
QString searchScopeToolTip(int scope, bool phone);
