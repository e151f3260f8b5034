/*
 * Picks the phone implementation at run time; an empty PHONEWIRE_SIM counts as unset and gives the
 * libmtp layer.
 */
#include "Device.h"

#include "MtpDevice.h"
#include "SimulatedDevice.h"

#include <cstdlib>

namespace phonewire {

std::unique_ptr<DeviceLayer> makeDeviceLayer() {
    const char* simulated = std::getenv("PHONEWIRE_SIM");
    if (simulated && *simulated) return makeSimulatedDeviceLayer(QString::fromLocal8Bit(simulated));
    return makeMtpDeviceLayer();
}

}  // namespace phonewire
