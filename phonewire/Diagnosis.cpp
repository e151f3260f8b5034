#include "Diagnosis.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace phonewire {

namespace {

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

bool hexEquals(const std::string& text, unsigned value) {
    if (text.empty()) return false;
    try {
        std::size_t used = 0;
        const unsigned long parsed = std::stoul(text, &used, 16);
        return used == text.size() && parsed == value;
    } catch (...) {
        return false;
    }
}

unsigned decimal(const std::string& text) {
    try {
        return unsigned(std::stoul(text));
    } catch (...) {
        return 0;
    }
}

// The name and pid of the first other process holding /dev/bus/usb/BBB/DDD open.
std::string processHolding(const std::string& node, const std::string& procRoot) {
    std::error_code ec;
    const std::string self = std::to_string(getpid());
    for (fs::directory_iterator p(procRoot, ec), end; !ec && p != end; p.increment(ec)) {
        const std::string pid = p->path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (pid == self) continue;
        std::error_code fdError;
        for (fs::directory_iterator fd(p->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
             fd.increment(fdError)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd->path(), linkError);
            if (!linkError && target == node) {
                const std::string name = firstLine(p->path() / "comm");
                return (name.empty() ? std::string("process") : name) + " (" + pid + ")";
            }
        }
    }
    return {};
}

}  // namespace

std::string diagnosisSentence(const std::string& owner) {
    if (owner.empty())
        return "Cannot connect to the phone. Unlock it, allow file access, then click Refresh.";
    // The desktop's own phone and camera services take a phone as it is plugged in: GNOME's
    // (GVfs, through its MTP and gPhoto2 back ends) and KDE's (its MTP daemon runs in kiod). They
    // let go of it when the phone is ejected in the file manager that shows it.
    for (const char* service : {"gvfsd-mtp", "gvfsd-gphoto2", "kiod"})
        if (owner.find(service) != std::string::npos)
            return "The desktop's phone and camera service is using this phone. Eject the phone in the desktop's file "
                   "manager, then click Refresh.";
    return "Another app is using this phone. Close the other transfer app, then click Refresh.";
}

std::string mtpInterfaceOwner(uint16_t vendorId, uint16_t productId, const std::string& usbRoot,
                              const std::string& procRoot) {
    std::error_code ec;
    for (fs::directory_iterator entry(usbRoot, ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        const auto colon = name.find(':');
        if (colon == std::string::npos) continue;  // a device, not an interface
        const fs::path interface = entry->path();
        const fs::path device = fs::path(usbRoot) / name.substr(0, colon);
        if (!hexEquals(firstLine(device / "idVendor"), vendorId)) continue;
        if (!hexEquals(firstLine(device / "idProduct"), productId)) continue;
        if (!hexEquals(firstLine(interface / "bInterfaceClass"), 6)) continue;

        std::error_code linkError;
        const fs::path driver = fs::read_symlink(interface / "driver", linkError);
        if (linkError) continue;  // nobody has claimed this interface
        const std::string driverName = driver.filename().string();
        std::string owner = driverName;
        if (driverName == "usbfs") {
            // A program claimed it through libusb: name that program when we can see it.
            char node[64];
            std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u",
                          decimal(firstLine(device / "busnum")), decimal(firstLine(device / "devnum")));
            const std::string holder = processHolding(node, procRoot);
            if (!holder.empty()) owner = holder;
        }
        if (!owner.empty()) return owner;
    }
    return {};
}

}  // namespace phonewire
