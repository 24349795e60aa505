// SplitField, SplitWords and ReplaceText against plain reference implementations of the same
// rules, written over std::u16string without any Qt search.
#include "common/TextUtils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using U = std::u16string;

// A broken property aborts, so libFuzzer keeps the input; the line tells which one.
#define check(ok) ((ok) ? void() : (fprintf(stderr, "property failed: %s:%d: %s\n", __FILE__, \
                                            __LINE__, #ok), std::abort()))

// Copies by explicit length, so a U+0000 inside the text does not cut it short, and surrogates
// stay separate code units.
U toU(const QString &s)
{
    return U(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

// Folds A to Z only ('Q' 0x51 becomes 'q' 0x71); other letters must match exactly even when case
// is ignored.
char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Cuts at the first separator: "a,b,c" gives "a" for L and "b,c" for R. An unknown side or an
// absent separator gives the whole text back.
U refSplitField(const U &text, char16_t sep, char16_t side)
{
    side = side >= u'a' && side <= u'z' ? char16_t(side - 32) : side;
    if (side != u'L' && side != u'R')
        return text;
    size_t p = 0;
    while (p < text.size() && text[p] != sep)
        ++p;
    if (p == text.size())
        return text;
    return side == u'L' ? text.substr(0, p) : text.substr(p + 1);
}

// Only a blank ends a word, so "a\tb  c" gives "a\tb" and "c".
std::vector<U> refSplitWords(const U &text)
{
    std::vector<U> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u' ')
            ++i;
        size_t j = i;
        while (j < text.size() && text[j] != u' ')
            ++j;
        // A word is trimmed of every code <= 32 (tabs and the like stay inside words).
        size_t b = i, e = j;
        while (b < e && text[b] <= 32)
            ++b;
        while (e > b && text[e - 1] <= 32)
            --e;
        // A run made up of control characters alone is trimmed to nothing and adds no word.
        if (e > b)
            words.push_back(text.substr(b, e - b));
        i = j < text.size() ? j + 1 : j;
    }
    return words;
}

// An empty search must return early: it would match at every position without advancing i, and the
// loop would not end.
U refReplace(const U &text, const U &search, const U &repl, bool cs)
{
    if (search.empty())
        return text;
    U out;
    size_t i = 0;
    while (i < text.size()) {
        bool hit = i + search.size() <= text.size();
        for (size_t k = 0; hit && k < search.size(); ++k) {
            const char16_t a = text[i + k], b = search[k];
            hit = cs ? a == b : asciiLower(a) == asciiLower(b);
        }
        if (hit) {
            out += repl;
            // Goes on behind the match and does not search the replacement again: "aaa" with "aa"
            // replaced by "a" gives "aa".
            i += search.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Layout: flag byte, separator, side, then text / search / replacement split at 0x01.
    if (size < 3)
        return 0;
    const bool cs = data[0] & 1;
    const QString rest = QString::fromUtf8(reinterpret_cast<const char *>(data + 3), int(size - 3));
    const QStringList parts = rest.split(QChar(1));
    // value() gives an empty string for a missing part, so short inputs also test an empty search
    // or replacement.
    const QString text = parts.value(0);
    const QString search = parts.value(1);
    const QString repl = parts.value(2);
    // Bytes from 0x80 up become U+4E80 to U+4EFF, so separators outside ASCII are tried too.
    const QChar sep = QChar(char16_t(data[1] < 0x80 ? data[1] : 0x4E00 + data[1]));
    const QChar side = QChar(char16_t(data[2]));

    check(toU(SplitField(text, sep, side)) == refSplitField(toU(text), sep.unicode(), side.unicode()));

    // The entry put in beforehand shows that SplitWords appends to the list instead of clearing
    // it.
    QStringList list{"keep"};
    SplitWords(text, list);
    const auto words = refSplitWords(toU(text));
    check(list.size() == qsizetype(words.size()) + 1 && list.front() == "keep");
    for (size_t i = 0; i < words.size(); ++i)
        check(toU(list.at(qsizetype(i) + 1)) == words[i]);

    check(toU(ReplaceText(text, search, repl, cs)) == refReplace(toU(text), toU(search), toU(repl), cs));
    return 0;
}
