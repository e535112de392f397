#include "link/system_port_catalog.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "link/qserial_line.h"

namespace ts {

SystemPortCatalog::SystemPortCatalog(std::vector<std::string> extraPorts, bool includeSystem)
    : extra_(std::move(extraPorts)), includeSystem_(includeSystem) {}

std::string driverTagFromLink(const std::string& linkTarget) {
    const auto slash = linkTarget.find_last_of('/');
    return slash == std::string::npos ? linkTarget : linkTarget.substr(slash + 1);
}

std::vector<PortEntry> SystemPortCatalog::entries() {
    std::vector<PortEntry> out;
    for (const auto& path : extra_) out.push_back({portEntry(path, "given"), path});
    if (!includeSystem_) return out;
#ifdef Q_OS_WIN
    // Value names and string data of the serial-port map, in the registry's order. The
    // names hold backslashes (\Device\VCP0), which QSettings takes for key separators, so
    // the key is read with the registry functions themselves.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            DWORD nameLength = 256;
            wchar_t data[256];
            DWORD dataBytes = sizeof data;
            DWORD type = 0;
            const LONG r = RegEnumValueW(key, i, name, &nameLength, nullptr, &type,
                                         reinterpret_cast<BYTE*>(data), &dataBytes);
            if (r == ERROR_NO_MORE_ITEMS) break;
            if (r != ERROR_SUCCESS || type != REG_SZ) continue;  // not a string: skipped
            QString text =
                QString::fromWCharArray(data, static_cast<int>(dataBytes / sizeof(wchar_t)));
            while (text.endsWith(QChar(0))) text.chop(1);
            const std::string entry = registryPortEntry(
                QString::fromWCharArray(name, static_cast<int>(nameLength)).toStdString(),
                text.toStdString());
            if (!entry.empty()) out.push_back({entry, portTextOf(entry)});
        }
        RegCloseKey(key);
    }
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
    QString path = QString::fromStdString(portPath);
#ifdef Q_OS_WIN
    // A registry entry's text is the port number; a port named on the command line is used
    // as it stands.
    bool isNumber = false;
    path.toUInt(&isNumber);
    if (isNumber) path = QStringLiteral("COM") + path;
#endif
    return QSerialLine::open(path);
}

}  // namespace ts
