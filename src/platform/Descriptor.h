#pragma once

#include <unistd.h>

#include <utility>

// Owns a file descriptor, so every early return closes it.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd; }
    int release() { return std::exchange(fd, -1); }
    // Holds `other` from now on, closing what it held.
    void reset(int other = -1) {
        if (fd >= 0) ::close(fd);
        fd = other;
    }
    explicit operator bool() const { return fd >= 0; }

private:
    int fd;
};
