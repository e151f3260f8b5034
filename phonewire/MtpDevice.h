#pragma once

#include "Device.h"

// The real phone through libmtp. This is the only place that includes libmtp's header.
namespace phonewire {

std::unique_ptr<DeviceLayer> makeMtpDeviceLayer();

}  // namespace phonewire
