/*
 * Edits strings by int positions: a negative position counts as 0, and the functions return the
 * edited text so that calls can be chained.
 */
#include "base/StringHelpers.h"

std::string& DeleteAt(std::string& text, int start, int count)
{
    const size_t from = start < 0 ? 0 : static_cast<size_t>(start);
    if (from >= text.size())
        return text;
    // A negative count, or one that runs past the end, erases to the end: ("abcdef", 2, 10) gives
    // "ab".
    if (count < 0 || static_cast<size_t>(count) > text.size() - from)
        text.erase(from);
    else
        text.erase(from, static_cast<size_t>(count));
    return text;
}

std::string& InsertAt(std::string& text, int position, std::string_view insert)
{
    if (insert.empty())
        return text;
    const size_t at = position < 0 ? 0 : static_cast<size_t>(position);
    // A position past the end pads with spaces: ("ab", 4, "X") gives "ab  X".
    if (at >= text.size()) {
        text.resize(at, ' ');
        text.append(insert);
    } else {
        text.insert(at, insert);
    }
    return text;
}

std::string& ReplaceAt(std::string& text, int position, int count, std::string_view insert)
{
    // When the position is past the end, the delete does nothing and the insert pads.
    DeleteAt(text, position, count);
    return InsertAt(text, position, insert);
}

int FindFrom(const std::string& text, std::string_view find, int start)
{
    const size_t from = start < 0 ? 0 : static_cast<size_t>(start);
    // A start equal to the size is allowed, so an empty find there returns the size.
    if (from > text.size())
        return -1;
    const size_t at = text.find(find, from);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int ReplaceText(std::string& text, std::string_view find, std::string_view replacement, bool all)
{
    // An empty search text would match at every position without moving on.
    if (find.empty())
        return 0;
    int count = 0;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(find, from);
        if (at == std::string::npos)
            break;
        text.replace(at, find.size(), replacement);
        ++count;
        if (!all)
            break;
        // The search resumes after the inserted text, so a replacement that contains find is not
        // matched again: "a"→"aa" on "aa" gives "aaaa" and returns 2.
        from = at + replacement.size();
    }
    return count;
}

std::string GetField(const std::string& text, std::string_view separator, int index)
{
    if (index < 0)
        return {};
    // With no separator, the whole text is field 0.
    if (separator.empty())
        return index == 0 ? text : std::string();
    size_t begin = 0;
    for (int i = 0; i < index; ++i) {
        const size_t at = text.find(separator, begin);
        if (at == std::string::npos)
            return {};
        // For example, ("a,,b", ",", 2) gives "b" and index 1 gives ""; an index with fewer
        // separators before it gives "".
        begin = at + separator.size();
    }
    const size_t end = text.find(separator, begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string GetFieldByChar(const std::string& text, char separator, int index)
{
    return GetField(text, std::string_view(&separator, 1), index);
}

std::string TrimBlanks(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    // Text that is all blanks gives an empty string.
    while (b < e && IsBlankChar(text[b]))
        ++b;
    while (e > b && IsBlankChar(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}
