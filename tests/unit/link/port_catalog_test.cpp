#include "link/port_catalog.h"

#include <gtest/gtest.h>

#include "link/system_port_catalog.h"

namespace ts {
namespace {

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

TEST(PortCatalog, EntryTextUpToFirstSpaceOpensThePort) {
    EXPECT_EQ(portTextOf("3  VCP0"), "3");
    EXPECT_EQ(portTextOf("ttyUSB0  ftdi_sio"), "ttyUSB0");
    EXPECT_EQ(portTextOf("/dev/pts/4  given"), "/dev/pts/4");
    EXPECT_EQ(portTextOf("12"), "12");
    EXPECT_EQ(portEntry("ttyACM0", "cdc_acm_long_driver"), "ttyACM0  cdc_acm_lo");
}

TEST(PortCatalog, GivenPortsKeepTheirWholePathBesideTheShownText) {
    SystemPortCatalog catalog({"/tmp/my encoder/ttyS9", "/dev/ttyUSB3"}, false);
    const std::vector<PortEntry> expected = {
        {"/tmp/my encoder/ttyS9  given", "/tmp/my encoder/ttyS9"},
        {"/dev/ttyUSB3  given", "/dev/ttyUSB3"},
    };
    EXPECT_EQ(catalog.entries(), expected);
}

TEST(PortCatalog, SysfsDriverLinkGivesTheTag) {
    EXPECT_EQ(driverTagFromLink("../../../../bus/usb-serial/drivers/ftdi_sio"), "ftdi_sio");
    EXPECT_EQ(driverTagFromLink("serial8250"), "serial8250");
    EXPECT_EQ(driverTagFromLink(""), "");
}

}  // namespace
}  // namespace ts
