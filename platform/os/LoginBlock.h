#pragma once

#include "zyplatform_global.h"

#include <QByteArray>
#include <QString>

// The 396-byte login block that the host writes into named shared memory ("misVirual") and the
// system reads: fixed-width GBK text fields padded with blanks or zero bytes, and 32-bit
// little-endian integers. Shared by the host (writer) and the system (reader).
namespace os::loginblock {

inline constexpr const char *Name = "misVirual";
inline constexpr int Size = 396;

struct Field
{
    int offset;
    int width;
};
inline constexpr Field DbPassword{63, 10};
inline constexpr Field DbAlias{73, 30};
inline constexpr Field UserCode{296, 6};
inline constexpr Field UserName{302, 8};
inline constexpr Field RightsUserCode{310, 6};
inline constexpr int QtyDecimals = 284;
inline constexpr int JPriceDecimals = 288;
inline constexpr int PfPriceDecimals = 292;
inline constexpr int HostFlag = 348;

// Takes exactly the field's bytes, decodes GBK and trims every character with a code of 32 or
// less at both ends. Never throws; undecodable bytes become replacement characters.
ZYPLATFORM_EXPORT QString readText(const unsigned char *block, Field field);
ZYPLATFORM_EXPORT qint32 readInt(const unsigned char *block, int offset);

// Writes text as GBK into the field, padded with zero bytes; a text too long for the field is
// cut at the last whole character that fits. Returns false when it had to cut.
ZYPLATFORM_EXPORT bool writeText(unsigned char *block, Field field, const QString &text);
ZYPLATFORM_EXPORT void writeInt(unsigned char *block, int offset, qint32 value);

} // namespace os::loginblock
