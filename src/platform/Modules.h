#pragma once

// Parts of the program that bring large libraries of their own (the PDF pages of the preview,
// the media player, the update feed's reading and signature check) are modules, loaded when
// first needed: a start loads none of them, and a window that never shows a PDF or plays a
// song never pays for them.
//
// A module is libtarnwell-<name>.so beside the program (a build), else in the program's
// module folder (../lib/tarnwell/ from it, or wherever the build puts libraries). It reaches
// nothing of the program's own: what it needs comes in through the calls it offers.
namespace Modules {

// The address of `symbol` in module `name`, which is loaded on the first call; null when the
// module or the symbol is missing. Safe on any thread; a module, once loaded, stays.
void* resolve(const char* name, const char* symbol);

// The same, as a function pointer of the type the module declares.
template <typename Function>
Function function(const char* name, const char* symbol) {
    return reinterpret_cast<Function>(resolve(name, symbol));
}

}  // namespace Modules
