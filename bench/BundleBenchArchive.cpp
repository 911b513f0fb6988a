/*
 * Makes or reuses a ZIP archive of generated text-like files, with a sidecar ".manifest" that
 * holds one line per file: save name, size and hash. PrepareBundle first reads the sidecar and
 * returns its entries only when the archive exists and the sidecar has exactly the requested
 * number of well-formed lines. Otherwise it writes each source file with its own seed, records its
 * hash and adds it to the archive through libzip. It then closes the archive, removes the sources
 * and rewrites the sidecar. libzip reads added files only when the archive is closed, so the
 * sources must stay until zip_close.
 */
#include "BundleBenchArchive.h"

#include "check/FileHash.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <zip.h>

#include <cstdio>
#include <random>
#include <stdexcept>

namespace bench {

namespace {

// Text-like data: words and numbers, about 3:1 under deflate, different for every seed.
void WriteCompressibleFile(const QString& path, int64_t size, uint32_t seed)
{
    // Fourteen words; the last one ends a line, so the data has line breaks as well as spaces.
    static const char* const words[] = {"alpha ", "bravo ", "charlie ", "delta ", "echo ", "foxtrot ", "golf ",
                                        "hotel ", "india ", "juliett ", "kilo ", "lima ", "mike ", "november\n"};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    std::mt19937 random(seed);
    QByteArray block;
    for (int64_t written = 0; written < size;) {
        block.clear();
        // Each block grows to just over 1 MiB, since the last word can pass the limit; the write
        // below trims the last block to the bytes still wanted.
        while (block.size() < (1 << 20)) {
            block += words[random() % std::size(words)];
            // About one word in eight is followed by a number from 0 to 99999, which breaks up the
            // repeats.
            if (random() % 8 == 0)
                block += QByteArray::number(random() % 100000) + ' ';
        }
        const int64_t count = std::min<int64_t>(size - written, block.size());
        file.write(block.constData(), count);
        written += count;
    }
}

}  // namespace

QList<TBundleFile> PrepareBundle(const QString& folder, const QString& archive, int64_t size, int count)
{
    const QString manifestPath = archive + ".manifest";
    QList<TBundleFile> files;
    // Reuse checks only that both files exist and that the line count matches; sizes and hashes
    // are taken from the sidecar as written.
    if (QFile::exists(archive) && QFile::exists(manifestPath)) {
        QFile manifest(manifestPath);
        manifest.open(QIODevice::ReadOnly);
        QTextStream lines(&manifest);
        while (!lines.atEnd()) {
            const QStringList fields = lines.readLine().split(u' ');
            if (fields.size() == 3)
                files.append({fields[0], fields[1], fields[2]});
        }
        if (files.size() == count)
            return files;
        files.clear();
    }
    std::printf("making the archive (%d files, %lld MiB); kept for later runs\n", count, static_cast<long long>(size >> 20));
    const QString source = folder + "/source";
    QDir().mkpath(source + "/data");
    int error = 0;
    // The old archive is removed first, because ZIP_EXCL makes zip_open fail when the file already
    // exists.
    QFile::remove(archive);
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!zip)
        throw std::runtime_error("cannot create the archive");
    for (int i = 0; i < count; ++i) {
        // The number is zero-padded to two digits, giving "data/file00.bin" up to
        // "data/file99.bin"; from 100 on it simply has three digits.
        const QString name = QStringLiteral("data/file%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        // The remainder goes one byte each to the first files: a size of 10 over 3 files gives 4,
        // 3 and 3.
        const int64_t fileSize = size / count + (i < size % count ? 1 : 0);
        WriteCompressibleFile(source + '/' + name, fileSize, static_cast<uint32_t>(1000 + i));
        files.append({name, QString::number(fileSize), HashText(FileHash(source + '/' + name))});
        // Offset 0 and length -1 add the whole file.
        zip_source_t* data = zip_source_file(zip, QFile::encodeName(source + '/' + name).constData(), 0, -1);
        if (!data || zip_file_add(zip, name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("cannot add " + name.toStdString());
    }
    // Closing writes the archive, compressing every source file, so this is where most of the time
    // goes.
    if (zip_close(zip) != 0)
        throw std::runtime_error("cannot write the archive");
    QDir(source).removeRecursively();
    QFile manifest(manifestPath);
    manifest.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Fields are joined with single spaces, as the reader splits them; the generated names hold no
    // spaces.
    for (const TBundleFile& file : files)
        manifest.write(QStringLiteral("%1 %2 %3\n").arg(file.Save, file.SizeText, file.Hash).toUtf8());
    return files;
}


}  // namespace bench
