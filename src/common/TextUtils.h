#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Small text services shared by the whole library. Texts are QString: every position, length and
// search below counts characters, so a separator is never found inside a double-byte GBK
// character (a byte-wise search for "|" would match the second byte of 亅, 億 or 東). Upper and
// lower casing touch the ASCII letters only.

// "YYYY-MM-DD" and "HH:MM:SS" (24-hour clock) of the logs.
QString FormatLogDate(const QDateTime &when);
QString FormatLogTime(const QDateTime &when);

// The part of text before (side 'L') or after (side 'R') the first separator; side letters in
// either case. No separator, or any other side letter: the whole text.
QString SplitField(const QString &text, QChar separator, QChar side);

// The text without the leading run of c.
QString StripLeading(const QString &text, QChar c);

// Cuts the first space-separated word off text and returns it trimmed (codes <= 32 removed at
// both ends); text keeps what follows the space, untrimmed, or becomes empty.
QString NextWord(QString &text);

// Appends the words of text (separated by spaces only) to list, in order, duplicates included.
void SplitWords(const QString &text, QStringList &list);

// Every occurrence of search replaced by replacement, left to right; the replacement is never
// searched again. Without caseSensitive, ASCII letters match in either case. An empty search
// text is never found.
QString ReplaceText(const QString &text, const QString &search, const QString &replacement,
                    bool caseSensitive);

// The computer's network name, empty when the system does not give one.
QString GetComputerNameText();
// The process's working directory, whole whatever its length.
QString GetCurrentDirText();

// True when no row of table has keyValue (bound as a string) in keyField. Table and field names
// come from the calling code, never from user input. Database errors reach the caller.
bool RecordAbsent(const QString &table, const QString &keyField, const QString &keyValue,
                  const QString &databaseName);

// Casing and trimming of ASCII only, as the rest of the library expects.
QString AsciiUpper(const QString &text);
QString AsciiLower(const QString &text);
// Removes the characters with codes of 32 or less at both ends.
QString TrimControl(const QString &text);
