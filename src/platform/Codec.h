#pragma once

#include <QByteArray>
#include <QString>

namespace orv {

// Windows-1252, one byte per character. A character it cannot hold becomes "?".
QByteArray ToWindows1252(const QString &text);
QString FromWindows1252(const QByteArray &bytes);

// Text of a file that may be UTF-8 or Windows-1252: UTF-8 when the bytes are valid
// UTF-8 (a leading byte-order mark is dropped), otherwise Windows-1252.
QString DecodeUtf8OrWindows1252(const QByteArray &bytes);

} // namespace orv
