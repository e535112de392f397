/*
 * Tests the helpers that turn Windows registry values and Linux sysfs links into the catalogue's
 * shown entry text, and that turn that text back into a path to open. An entry is the port text,
 * two spaces, then a driver tag cut to ten characters; portTextOf recovers the port text by
 * cutting at the first space. Ports given by path keep their whole path beside the shown text,
 * because a path may itself contain spaces.
 */
#include "link/port_catalog.h"

#include <gtest/gtest.h>

#include "link/system_port_catalog.h"

namespace ts {
namespace {

// The port number comes from data that starts with upper-case "COM"; the tag is the name after its
// last backslash, cut to ten characters ("LongDriverName0" becomes "LongDriver"). Data such as
// "CNCA0" or lower-case "com5" gives an empty entry.
TEST(PortCatalog, RegistryValuesBecomeEntries) {
    struct Case {
        const char* name;
        const char* data;
        const char* entry;
    };
    const Case cases[] = {
        {"\\Device\\VCP0", "COM3", "3  VCP0"},
        {"\\Device\\Serial0", "COM1", "1  Serial0"},
        {"\\Device\\LongDriverName0", "COM12", "12  LongDriver"},
        {"NoBackslashAtAllHere", "COM4", "4  NoBackslas"},
        {"\\Device\\X", "CNCA0", ""},
        {"\\Device\\X", "com5", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registryPortEntry(c.name, c.data), c.entry) << c.name << " " << c.data;
    }
}

// UTF-16 registry data becomes UTF-8 up to the first NUL, or the whole string if there is none;
// characters up to four bytes long convert, and a lone surrogate becomes the replacement
// character.
TEST(PortCatalog, RegistryTextEndsAtTheFirstNul) {
    struct Case {
        std::u16string units;
        const char* text;
    };
    const Case cases[] = {
        {std::u16string(u"COM3\0", 5), "COM3"},                 // data with its terminating NUL
        {u"COM12", "COM12"},                                    // data without one
        {std::u16string(u"COM4\0COM9\0", 10), "COM4"},          // garbage after the NUL
        {std::u16string(u"\0COM4", 5), ""},                     // empty string
        {u"\\Device\\Ger\u00e4t0", "\\Device\\Ger\xc3\xa4t0"},  // two-byte UTF-8
        {u"\u20ac\U0001F600", "\xe2\x82\xac\xf0\x9f\x98\x80"},  // three and four bytes
        {std::u16string(1, char16_t{0xD800}) + u"x", "\xef\xbf\xbdx"},  // lone surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(registryText(c.units), c.text) << c.text;
}

// Bare digits, or "COM" in either case followed only by digits, become an upper-case \\.\COMn
// path; existing device paths stay as they are, and anything else ("COM", "COMX", "3A", empty) is
// returned unchanged.
TEST(PortCatalog, WindowsPathOfAPortText) {
    struct Case {
        const char* text;
        const char* path;
    };
    const Case cases[] = {
        {"3", "\\\\.\\COM3"},  // registry entries: the number text
        {"12", "\\\\.\\COM12"},
        {"COM5", "\\\\.\\COM5"},  // names given on the command line
        {"com10", "\\\\.\\COM10"},
        {"\\\\.\\COM5", "\\\\.\\COM5"},    // already a device path
        {"\\\\.\\CNCA0", "\\\\.\\CNCA0"},  // other devices as they stand
        {"COM", "COM"},
        {"COMX", "COMX"},
        {"3A", "3A"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(windowsPortPath(c.text), c.path) << c.text;
}

// The driver "cdc_acm_long_driver" is cut to its first ten characters, "cdc_acm_lo".
TEST(PortCatalog, EntryTextUpToFirstSpaceOpensThePort) {
    EXPECT_EQ(portTextOf("3  VCP0"), "3");
    EXPECT_EQ(portTextOf("ttyUSB0  ftdi_sio"), "ttyUSB0");
    EXPECT_EQ(portTextOf("/dev/pts/4  given"), "/dev/pts/4");
    EXPECT_EQ(portTextOf("12"), "12");
    EXPECT_EQ(portEntry("ttyACM0", "cdc_acm_long_driver"), "ttyACM0  cdc_acm_lo");
}

// Given ports show "  given" as their tag and keep the full path as the second field, so "/tmp/my
// encoder/ttyS9" still opens even though portTextOf would cut its shown text at the space.
TEST(PortCatalog, GivenPortsKeepTheirWholePathBesideTheShownText) {
    SystemPortCatalog catalog({"/tmp/my encoder/ttyS9", "/dev/ttyUSB3"}, false);
    const std::vector<PortEntry> expected = {
        {"/tmp/my encoder/ttyS9  given", "/tmp/my encoder/ttyS9"},
        {"/dev/ttyUSB3  given", "/dev/ttyUSB3"},
    };
    EXPECT_EQ(catalog.entries(), expected);
}

// The tag is the link's last path component; a link with no slash is taken whole, and an empty
// link gives an empty tag.
TEST(PortCatalog, SysfsDriverLinkGivesTheTag) {
    EXPECT_EQ(driverTagFromLink("../../../../bus/usb-serial/drivers/ftdi_sio"), "ftdi_sio");
    EXPECT_EQ(driverTagFromLink("serial8250"), "serial8250");
    EXPECT_EQ(driverTagFromLink(""), "");
}

}  // namespace
}  // namespace ts
