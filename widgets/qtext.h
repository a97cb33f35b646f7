/*
 * Converts text and raw bytes between the standard library's types and Qt's, copying the data each
 * time, so that a result does not depend on the life of its source.
 */
#pragma once
// Where the windows meet the engines: the engines' texts are UTF-8
// std::strings, Qt's are QStrings.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

// The length is passed along because a string_view need not end in a zero byte.
inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline std::string S(const QString &text) { return text.toStdString(); }
// The byte pair changes no encoding; use it for data that need not be valid UTF-8.
inline QByteArray QBytes(std::string_view bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }
inline std::string SBytes(const QByteArray &bytes) { return bytes.toStdString(); }

inline QStringList QTexts(const std::vector<std::string> &texts)
{
    QStringList out;
    out.reserve(qsizetype(texts.size()));
    for (const std::string &t : texts)
        out << Q(t);
    return out;
}

inline std::vector<std::string> STexts(const QStringList &texts)
{
    std::vector<std::string> out;
    out.reserve(size_t(texts.size()));
    for (const QString &t : texts)
        out.push_back(S(t));
    return out;
}
