#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <zip.h>
#include <zlib.h>

#include <gtest/gtest.h>

namespace zytest {

// One part of a zip package made by a test; declaredSize, when set, is the unzipped size the
// zip's directory states (a lying directory), else the real one.
struct ZipPart
{
    QString name;
    QByteArray bytes;
    qint64 declaredSize = -1;
};

// Writes the parts deflated into a zip package at path (minizip's writer).
inline void writeZip(const QString &path, const QList<ZipPart> &parts)
{
    zipFile zip = zipOpen64(path.toLocal8Bit().constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const ZipPart &part : parts) {
        // Raw deflate by zlib, so that the directory may state any size.
        z_stream z {};
        ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        QByteArray packed(int(deflateBound(&z, uLong(part.bytes.size()))), Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(part.bytes.constData()));
        z.avail_in = uInt(part.bytes.size());
        z.next_out = reinterpret_cast<Bytef *>(packed.data());
        z.avail_out = uInt(packed.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        packed.resize(int(z.total_out));
        deflateEnd(&z);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(part.bytes.constData()),
                                uInt(part.bytes.size()));
        zip_fileinfo info {};
        ASSERT_EQ(zipOpenNewFileInZip2_64(zip, part.name.toUtf8().constData(), &info, nullptr, 0,
                                          nullptr, 0, nullptr, Z_DEFLATED, 9, 1, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, packed.constData(), unsigned(packed.size())), ZIP_OK);
        const qint64 size = part.declaredSize >= 0 ? part.declaredSize : part.bytes.size();
        ASSERT_EQ(zipCloseFileInZipRaw64(zip, ZPOS64_T(size), crc), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// The parts of a workbook whose first sheet is sheetXml (the <sheetData> rows), with no
// shared strings unless given.
inline QList<ZipPart> workbookParts(const QByteArray &sheetData, const QByteArray &prolog = {})
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    return {
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><workbook xmlns=\"" + main
             + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
               "relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
               "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
         "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://"
         "schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<?xml version=\"1.0\"?>" + prolog + "<worksheet xmlns=\"" + main + "\"><sheetData>"
             + sheetData + "</sheetData></worksheet>"},
    };
}

} // namespace zytest
