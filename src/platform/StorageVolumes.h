#pragma once

#include <QString>

#include <cstdint>

// The mount point of the volume that holds an existing path; raises the operating system's error.
QString VolumeRootOf(const QString& path);

// The bytes of that volume that this user may still fill; raises the operating system's error.
int64_t AvailableBytesOn(const QString& path);
