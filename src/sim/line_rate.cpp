// struct termios2 and TCGETS2 come from the kernel's header, which clashes with
// <termios.h>; this file includes only the former.
#include "sim/line_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace ts::sim {

std::optional<std::uint32_t> readLineRate(int fd) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(tio.c_ospeed);
}

}  // namespace ts::sim
