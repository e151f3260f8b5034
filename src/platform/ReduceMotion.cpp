/*
 * Decides whether to reduce motion: a value given to setReduceMotion wins, else the desktop's
 * setting counts.
 */
#include "platform/ReduceMotion.h"

#include <gio/gio.h>

namespace {

std::optional<bool> overridden;

// GNOME keeps the switch as "animations on"; a desktop without that schema has no opinion.
bool desktopReducesMotion() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return false;
    bool reduced = false;
    // GSettings aborts the program on a missing schema or key, so both are looked up before the
    // read.
    if (g_settings_schema_has_key(schema, "enable-animations")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        reduced = !g_settings_get_boolean(settings, "enable-animations");
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return reduced;
}

}  // namespace

bool reduceMotion() {
    if (overridden) return *overridden;
    // Read once, on the first call without an override; clearing an override returns to this kept
    // answer.
    static const bool desktop = desktopReducesMotion();
    return desktop;
}

void setReduceMotion(std::optional<bool> on) { overridden = on; }
