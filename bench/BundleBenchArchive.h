#pragma once

#include "downloads/BundleManifest.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace bench {

// A bundle of compressible files (text-like data, about 3:1 under deflate) as one ZIP archive,
// "data/fileNN.bin", with the manifest lines of its files. Made once per size and file count
// and kept beside the archive (".manifest") for later runs; the source files are removed.
QList<TBundleFile> PrepareBundle(const QString& folder, const QString& archive, int64_t size, int count);

}  // namespace bench
