#pragma once

#include "runtime/bytetext.h"

#include <QString>

#include <algorithm>
#include <string>
#include <string_view>

namespace tombolix {

// The one way between the core's bytes and the windows' text: lossless in
// both directions (see runtime/bytetext.h), so a marker, a name or a path
// with bytes that are not UTF-8 comes back exactly as it went in.
inline QString qStringFromBytes(std::string_view bytes)
{
    // Most names are plain ASCII, which Qt converts fastest itself.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::u16string text = decodeBytes(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string bytesFromQString(const QString& text)
{
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const auto size = static_cast<std::size_t>(text.size());
    if (std::all_of(units, units + size, [](char16_t u) { return u < 0x80; })) {
        const QByteArray latin1 = text.toLatin1();
        return std::string(latin1.constData(), static_cast<std::size_t>(latin1.size()));
    }
    return encodeBytes(std::u16string_view(units, size));
}

} // namespace tombolix
