#include "os/LoginBlock.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <cstring>

namespace os::loginblock {

QString readText(const unsigned char *block, Field field)
{
    if (!block)
        return {};
    // Decode the whole field before trimming: trimming bytes could cut a two-byte character.
    QStringDecoder decoder("GBK");
    QString text = decoder.decode(
        QByteArrayView(reinterpret_cast<const char *>(block + field.offset), field.width));
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

qint32 readInt(const unsigned char *block, int offset)
{
    return block ? qFromLittleEndian<qint32>(block + offset) : 0;
}

bool writeText(unsigned char *block, Field field, const QString &text)
{
    if (!block)
        return false;
    QByteArray bytes;
    bool whole = true;
    // GBK is stateless, so each character can be encoded on its own: stop before the first one
    // that does not fit entirely.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QStringEncoder encoder("GBK");
        const QByteArray one = encoder.encode(QStringView(text).mid(i, n));
        if (bytes.size() + one.size() > field.width) {
            whole = false;
            break;
        }
        bytes += one;
        i += n;
    }
    std::memset(block + field.offset, 0, std::size_t(field.width));
    std::memcpy(block + field.offset, bytes.constData(), std::size_t(bytes.size()));
    return whole;
}

void writeInt(unsigned char *block, int offset, qint32 value)
{
    if (block)
        qToLittleEndian<qint32>(value, block + offset);
}

} // namespace os::loginblock
