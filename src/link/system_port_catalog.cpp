#include "link/system_port_catalog.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSettings>

#include "link/qserial_line.h"

namespace ts {

SystemPortCatalog::SystemPortCatalog(std::vector<std::string> extraPorts, bool includeSystem)
    : extra_(std::move(extraPorts)), includeSystem_(includeSystem) {}

std::string driverTagFromLink(const std::string& linkTarget) {
    const auto slash = linkTarget.find_last_of('/');
    return slash == std::string::npos ? linkTarget : linkTarget.substr(slash + 1);
}

std::vector<std::string> SystemPortCatalog::entries() {
    std::vector<std::string> out;
    for (const auto& path : extra_) out.push_back(portEntry(path, "given"));
    if (!includeSystem_) return out;
#ifdef Q_OS_WIN
    // Value names and data of the serial-port map, in the registry's order.
    QSettings map(QStringLiteral("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM"),
                  QSettings::NativeFormat);
    for (const QString& name : map.childKeys()) {
        const QVariant data = map.value(name);
        if (data.typeId() != QMetaType::QString) continue;
        const std::string entry =
            registryPortEntry(name.toStdString(), data.toString().toStdString());
        if (!entry.empty()) out.push_back(entry);
    }
#else
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString link = QStringLiteral("/sys/class/tty/%1/device/driver").arg(info.portName());
        const std::string tag = driverTagFromLink(QFileInfo(link).symLinkTarget().toStdString());
        out.push_back(portEntry(info.portName().toStdString(), tag));
    }
#endif
    return out;
}

std::unique_ptr<SerialLine> SystemPortCatalog::open(const std::string& portText) {
    QString path = QString::fromStdString(portText);
#ifdef Q_OS_WIN
    if (!path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('\\')))
        path = QStringLiteral("COM") + path;
#endif
    return QSerialLine::open(path);
}

}  // namespace ts
