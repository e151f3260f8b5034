/*
 * Builds a wrapping label from the shared label helper, aligned to the top left so short text
 * stays at the top.
 */
#include "settings/SettingsLook.h"

#include "chrome/ControlBuilders.h"

namespace SettingsLook {

TextLabel* wrappingLabel(const QString& text, int size, const QColor& colour, bool strong) {
    TextLabel* made = ::label(text, size, colour);
    if (strong) made->setFont(systemFont(size, QFont::DemiBold));
    made->setWordWrap(true);
    made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return made;
}

}  // namespace SettingsLook
