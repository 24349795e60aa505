// Login-block readers on random 396-byte blocks: every text comes back trimmed, decoding never
// throws, numbers are read at their offsets, and a decoded field written back reads the same.
#include "os/LoginBlock.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lb = os::loginblock;

namespace {

// A broken property aborts, so libFuzzer keeps the input; the line tells which one.
#define check(ok) ((ok) ? void() : (fprintf(stderr, "property failed: %s:%d: %s\n", __FILE__, \
                                            __LINE__, #ok), std::abort()))

// Reference: bytes of 32 or less are always single-byte characters in GBK (lead bytes are
// >= 0x81, trail bytes >= 0x40), so trimming bytes first and decoding after must give the same
// text as decoding first and trimming characters, for a field that is valid GBK.
QString referenceText(const unsigned char *block, lb::Field f, bool *valid)
{
    int begin = f.offset;
    int end = f.offset + f.width;
    while (begin < end && block[begin] <= 32)
        ++begin;
    while (end > begin && block[end - 1] <= 32)
        --end;
    // Stateless decoders flag a lone lead byte at the end instead of keeping it for later.
    QStringDecoder whole("GBK", QStringConverter::Flag::Stateless);
    const QString all = whole.decode(
        QByteArrayView(reinterpret_cast<const char *>(block + f.offset), f.width));
    QStringDecoder part("GBK", QStringConverter::Flag::Stateless);
    const QString text = part.decode(
        QByteArrayView(reinterpret_cast<const char *>(block + begin), end - begin));
    *valid = !whole.hasError() && !part.hasError() && !all.contains(QChar::ReplacementCharacter)
             && !text.contains(QChar::ReplacementCharacter);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    unsigned char block[lb::Size];
    std::memset(block, 0, sizeof block);
    std::memcpy(block, data, size < sizeof block ? size : sizeof block);

    const lb::Field fields[] = {lb::DbPassword, lb::DbAlias, lb::UserCode, lb::UserName,
                                lb::RightsUserCode};
    for (const lb::Field f : fields) {
        const QString text = lb::readText(block, f);
        check(text.isEmpty() || (text.front().unicode() > 32 && text.back().unicode() > 32));
        bool valid = false;
        const QString ref = referenceText(block, f, &valid);
        if (!valid)
            continue;
        check(text == ref);
        unsigned char copy[lb::Size];
        std::memset(copy, 0xAA, sizeof copy);
        check(lb::writeText(copy, f, text));
        check(lb::readText(copy, f) == text);
        check(copy[f.offset - 1] == 0xAA && copy[f.offset + f.width] == 0xAA);
    }
    for (const int off : {lb::QtyDecimals, lb::JPriceDecimals, lb::PfPriceDecimals, lb::HostFlag}) {
        const uint32_t expected = uint32_t(block[off]) | uint32_t(block[off + 1]) << 8
                                  | uint32_t(block[off + 2]) << 16 | uint32_t(block[off + 3]) << 24;
        check(uint32_t(lb::readInt(block, off)) == expected);
    }
    return 0;
}
