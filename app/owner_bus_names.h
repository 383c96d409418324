// The mouse's owner's names on the session bus, as Qt's D-Bus classes take them.
#pragma once

#include <QString>

#include "device/bus/bus_names.h"

namespace kestrova::owner_bus {

inline const QString kService = QString::fromLatin1(bus::kServiceName);
inline const QString kPath = QString::fromLatin1(bus::kObjectPath);
inline const QString kInterface = QString::fromLatin1(bus::kInterface);

}  // namespace kestrova::owner_bus
