#pragma once

#include <cstdint>
#include <string>

// Why a phone that was detected cannot be opened: usually another program has claimed its
// MTP interface. Linux has no registry entry for "exclusive owner", so the owner is read from
// sysfs (a claimed interface is bound to the "usbfs" driver) and /proc (who holds the device
// node open).
namespace phonewire {

// The sentence for the owner text of the phone's MTP interface ("" when nobody holds it).
std::string diagnosisSentence(const std::string& owner);

// The owner text of the MTP interface (class 6) of the device with these ids: the name and
// id of the process holding it, or the kernel driver bound to it; "" when none is found.
std::string mtpInterfaceOwner(uint16_t vendorId, uint16_t productId,
                              const std::string& usbRoot = "/sys/bus/usb/devices",
                              const std::string& procRoot = "/proc");

}  // namespace phonewire
