#pragma once

class QMimeData;

// Whether a drag carries phone items (records of our phone-items type).
bool carriesPhoneItems(const QMimeData* data);
