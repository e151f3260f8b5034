#pragma once

#include "phone/PhoneRecords.h"

#include <QString>
#include <QStringList>

// What the window calls the attached phone: the name the phone gives itself (its friendly
// name, as "Pixel 7"), else "Android USB". phonewire says the name only in answers to requests
// that opened the phone (a presence check does not open it), so it is known from the first
// such answer on, and forgotten once a presence check finds no phone.
namespace PhoneName {

// Where the phone gives no name of its own.
QString generic();

// The phone's name as the window shows it.
QString shown();

// Takes in what an answer of phonewire to `words` says about the phone's name; a change is
// posted as `changedNotification`. Main thread only.
void takeReply(const QStringList& words, const PhoneReply& reply);

inline constexpr const char* changedNotification = "Tarnwell.phoneNameChanged";

}  // namespace PhoneName
