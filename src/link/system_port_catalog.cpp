#include "link/system_port_catalog.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "link/win32_serial_line.h"
#else
#include <QFileInfo>
#include <QSerialPortInfo>

#include "link/qserial_line.h"
#endif

namespace ts {

SystemPortCatalog::SystemPortCatalog(std::vector<std::string> extraPorts, bool includeSystem)
    : extra_(std::move(extraPorts)), includeSystem_(includeSystem) {}

#ifdef _WIN32
namespace {

/// The cause of a failed CreateFileW on a COM port: a port another program has open is
/// refused with "access denied", since it is opened without sharing.
OpenFailure windowsOpenFailure(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return {OpenFailureKind::NoSuchDevice};
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return {OpenFailureKind::InUse};
        case ERROR_SUCCESS:
            return {};
        default:
            return {OpenFailureKind::Other, "system error " + std::to_string(error)};
    }
}

}  // namespace
#endif

std::string driverTagFromLink(const std::string& linkTarget) {
    const auto slash = linkTarget.find_last_of('/');
    return slash == std::string::npos ? linkTarget : linkTarget.substr(slash + 1);
}

std::vector<PortEntry> SystemPortCatalog::entries() {
    std::vector<PortEntry> out;
    for (const auto& path : extra_) out.push_back({portEntry(path, "given"), path});
    if (!includeSystem_) return out;
#ifdef _WIN32
    // Value names and string data of the serial-port map, in the registry's order. The
    // names hold backslashes (\Device\VCP0), which QSettings takes for key separators, so
    // the key is read with the registry functions themselves.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return out;  // no such key: no ports
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t data[256];
        DWORD dataBytes = sizeof data;
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, name, &nameLength, nullptr, &type,
                                     reinterpret_cast<BYTE*>(data), &dataBytes);
        if (r == ERROR_MORE_DATA) continue;  // a name or data too long for a port: skipped
        if (r != ERROR_SUCCESS) break;       // the end of the list, or a key gone bad
        if (type != REG_SZ) continue;        // not a string: skipped
        const std::u16string nameUnits(name, name + nameLength);
        const std::u16string dataUnits(data, data + dataBytes / sizeof(wchar_t));
        const std::string entry =
            registryPortEntry(registryText(nameUnits), registryText(dataUnits));
        if (!entry.empty()) out.push_back({entry, portTextOf(entry)});
    }
    RegCloseKey(key);
#else
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString link = QStringLiteral("/sys/class/tty/%1/device/driver").arg(info.portName());
        const std::string tag = driverTagFromLink(QFileInfo(link).symLinkTarget().toStdString());
        out.push_back(
            {portEntry(info.portName().toStdString(), tag), info.portName().toStdString()});
    }
#endif
    return out;
}

std::unique_ptr<SerialLine> SystemPortCatalog::open(const std::string& portPath) {
    lastFailure_ = {};
#ifdef _WIN32
    SetLastError(ERROR_SUCCESS);
    std::unique_ptr<SerialLine> line = Win32SerialLine::open(windowsPortPath(portPath));
    if (!line) lastFailure_ = windowsOpenFailure(GetLastError());
    return line;
#else
    return QSerialLine::open(QString::fromStdString(portPath), systemSerialDriver(), &lastFailure_);
#endif
}

}  // namespace ts
