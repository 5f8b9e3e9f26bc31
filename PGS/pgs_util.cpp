/*
 * Maps field descriptions to SQL column types, turns stored default values into SQL literals, and
 * builds, splits, measures and cuts schema-qualified names. make_pgs_def_val chooses its path by
 * the field's variant type. Text is cut to the field's size and passed through to_pgs_str to the
 * caller's quote function. Numbers must pass is_plain_number. Dates are reparsed by ole_date and
 * printed by pgs_date_text before quoting. A rejected default comes back as an empty string. The
 * name helpers count the UTF-8 bytes of UTF-16 text so that a cut never splits a surrogate pair.
 */
#include "pgs_util.hpp"

#include "ole_date.hpp"
#include "tk_c_numbers.hpp"
#include "tk_except.hpp"
#include "tk_log.hpp"
#include "tk_utils.hpp"
#include "udb_sche.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

// one finite number and nothing else: sign, digits with at most one point, exponent.
// no blanks, no hexadecimal, no inf or nan
bool is_plain_number(const std::wstring& text)
{
    // Scans an optional sign, integer digits, an optional fraction and an optional exponent in
    // that order, and accepts only if the scan reaches the end: "-1.5e+3" passes, while "1,5", "
    // 1" and "0x1" stop early and fail.
    size_t i = 0;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9')
        ++i, ++digits;
    if (i < text.size() && text[i] == L'.') {
        ++i;
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9')
            ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass but "." and
    // "-" fail.
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        ++i;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
            ++i;
        size_t exponent = 0;
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9')
            ++i, ++exponent;
        // An exponent mark needs at least one digit after its sign, so "1e" and "1e+" fail.
        if (exponent == 0)
            return false;
    }
    if (i != text.size())
        return false;
    // The syntax check cannot see range: "1e999" is well formed but reads as infinity in the C
    // locale, so it is refused here.
    return std::isfinite(tk_c_wcstod(text.c_str()));
}

// the text cut to at most size characters, never inside a surrogate pair
std::wstring cut_characters(const std::wstring& text, int size)
{
    // units counts the UTF-16 units taken so far, and each pass takes one character. With size 2,
    // a text of one surrogate pair followed by "x" keeps all three units.
    size_t units = 0;
    for (int n = 0; n < size && units < text.size(); ++n) {
        // A high surrogate that is the last unit has no partner and counts as one character alone.
        const bool pair = text[units] >= 0xD800 && text[units] < 0xDC00 && units + 1 < text.size();
        units += pair ? 2 : 1;
    }
    return text.substr(0, units);
}

} // namespace

// Picks a column type that holds every value of the variant type; an unlisted type is an internal
// error, thrown as a level-2 assertion.
std::wstring pgs_get_native_type(const t_ftd& field)
{
    switch (field.vartype) {
    case VT_I1:
    case VT_I2:
    case VT_UI1:
        return L"SMALLINT";
    case VT_I4:
    case VT_UI2:
    case VT_INT:
        return L"INTEGER";
    // Unsigned 32-bit values go past the signed 32-bit range, so they need BIGINT.
    case VT_UI4:
    case VT_I8:
    case VT_UINT:
        return L"BIGINT";
    case VT_UI8:
        // 2^64 - 1 has twenty digits
        return L"DECIMAL(20,0)";
    case VT_R4:
        return L"FLOAT";
    case VT_R8:
        return L"DOUBLE PRECISION";
    case VT_CY:
        return L"DECIMAL(19, 4)";
    case VT_DECIMAL: {
        // reserved packs the precision in bits 8 to 15 and the scale in bits 0 to 7: 0x0A02 gives
        // precision 10, scale 2 and "DECIMAL(10,2)".
        const int precision = field.reserved >> 8 & 0xFF;
        const int scale = field.reserved & 0xFF;
        // no precision given: any number the decimal holds
        if (precision == 0)
            return L"DECIMAL";
        wchar_t text[32];
        std::swprintf(text, 32, L"DECIMAL(%d,%d)", precision, scale);
        return text;
    }
    case VT_DATE:
        // For a date field, reserved gives the kind: 2 is a date alone, 3 is a time alone, and
        // anything else is a timestamp. to_pgs_str and pgs_date_text read the same values.
        if (field.reserved == 2)
            return L"DATE";
        if (field.reserved == 3)
            return L"TIME";
        return L"TIMESTAMP";
    case VT_BSTR:
    case VT_LPWSTR:
        tk_trace(1, "process as text");
        // A size from 1 up to pgs_max_inline_size gets a bounded VARCHAR; a zero, negative or
        // larger size gets unbounded TEXT.
        if (field.size >= 1 && field.size <= pgs_max_inline_size) {
            wchar_t text[32];
            std::swprintf(text, 32, L"VARCHAR(%d) ", field.size);
            return text;
        }
        return L"TEXT";
    case VT_BOOL:
        return L"CHAR(1)";
    case VT_BLOB:
    case VT_ARRAY | VT_UI1:
        tk_trace(1, "process as binary");
        return L"BYTEA";
    default:
        throw tk_mail_assertion("pgs_util", 71);
    }
}

// Builds the literal for a field's default from its stored value. A null field is an internal
// error; an empty stored value, an unlisted type or a value that does not parse gives an empty
// string.
std::wstring make_pgs_def_val(const t_ftd* field, const pgs_quote_fn& quote)
{
    if (!field)
        throw tk_mail_assertion("pgs_util", 264);
    std::wstring text = field->default_value.to_wstring();
    tk_wtrace(1, L"make_pgs_def_val(%ls)", text.c_str());
    if (text.empty()) {
        tk_trace(1, "Got empty def value");
        return std::wstring();
    }
    switch (field->vartype) {
    case VT_BSTR:
        tk_wtrace(1, L"Got BSTR or DATE def value: %ls", text.c_str());
        // field->size counts characters, so the cut keeps surrogate pairs whole; a size of zero or
        // less leaves the text uncut.
        if (field->size > 0)
            text = cut_characters(text, field->size);
        return to_pgs_str(text, VT_BSTR, 1, quote);
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    // Boolean defaults take the integer path, even though their column type is CHAR(1).
    case VT_BOOL:
        return udb_integer_default(text);
    case VT_DECIMAL:
    case VT_R4:
    case VT_CY:
    case VT_R8:
        // the whole text one number: anything after it would be pasted as sql
        return is_plain_number(text) ? text : std::wstring();
    case VT_DATE: {
        tk_trace(1, "Got DATE def value");
        // The value is parsed and printed again so that the literal always has the fixed layout of
        // pgs_date_text, whatever layout it was stored in.
        ole_date date(text);
        const std::wstring printed = date.is_valid() ? date.to_wstring() : std::wstring();
        tk_wtrace(1, L"After canonization: %ls", printed.c_str());
        if (printed.empty())
            return std::wstring();
        return to_pgs_str(printed, VT_DATE, field->reserved, quote);
    }
    // VT_I8, VT_UI8, VT_LPWSTR, binary and any other type get an empty string.
    default:
        return std::wstring();
    }
}

// Turns a text into a literal through quote. For VT_DATE it parses the text and prints it in the
// layout that kind selects, giving an empty string when the text is no valid date.
std::wstring to_pgs_str(const std::wstring& text, VARTYPE type, int kind, const pgs_quote_fn& quote)
{
    tk_wtrace(1, L"to_pgs_str(%ls,%d)", text.c_str(), int(type));
    // An empty text becomes the empty literal '' without calling quote.
    if (text.empty())
        return L"''";
    if (type == VT_DATE) {
        ole_date date(text);
        if (!date.is_valid())
            return std::wstring();
        // a time alone is no value of a date or timestamp column
        const SYSTEMTIME& time = date.get_time();
        // Zero year, month and day are refused unless kind is 3, the time-only case.
        if (kind != 3 && time.wYear == 0 && time.wMonth == 0 && time.wDay == 0)
            return std::wstring();
        // a time alone is printed without the date the server would refuse
        if (kind == 3)
            tk_trace(2, "Null date has been found");
        return quote(tk_from_utf8(pgs_date_text(date.get_time(), kind)));
    }
    // a text default stays its text, whatever it names
    return quote(text);
}

namespace {

// a number with at least width digits, zero-padded (a load calls this for every date)
void put_number(std::string& text, unsigned value, int width)
{
    // Ten decimal digits hold any 32-bit unsigned value, so twelve slots leave room. Digits are
    // collected lowest first and written back in reverse.
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // Zeros pad up to width before the digits: value 5 with width 4 gives "0005", and a value
    // already wider, such as 123 with width 2, is written whole.
    for (int i = n; i < width; ++i)
        text += '0';
    while (n > 0)
        text += digits[--n];
}

} // namespace

// Prints a date as year-month-day, a time as hour:minute:second, or both joined by a space; kind 2
// stops after the date and kind 3 skips it.
std::string pgs_date_text(const SYSTEMTIME& time, int kind)
{
    std::string text;
    text.reserve(24);
    if (kind != 3) {
        put_number(text, time.wYear, 4);
        text += '-';
        put_number(text, time.wMonth, 2);
        text += '-';
        put_number(text, time.wDay, 2);
        if (kind == 2)
            return text;
        text += ' ';
    }
    put_number(text, time.wHour, 2);
    text += ':';
    put_number(text, time.wMinute, 2);
    text += ':';
    put_number(text, time.wSecond, 2);
    // Milliseconds appear only when nonzero, always as three digits: 9:05:07 with 40 ms prints
    // "09:05:07.040", and with 0 ms "09:05:07".
    if (time.wMilliseconds != 0) {
        text += '.';
        put_number(text, time.wMilliseconds, 3);
    }
    return text;
}

// Wraps the name in double quotes and doubles each quote inside, so a"b becomes "a""b" and the
// name may hold any character.
std::wstring pgs_quoted_name(const std::wstring& name)
{
    std::wstring quoted = L"\"";
    for (wchar_t c : name) {
        if (c == L'"')
            quoted += L'"';
        quoted += c;
    }
    return quoted + L"\"";
}

std::wstring pgs_quoted_name(const std::wstring& schema, const std::wstring& table)
{
    return pgs_quoted_name(schema) + L"." + pgs_quoted_name(table);
}

namespace {

// A part is shown bare only when it is non-empty, does not begin with a digit or '$', and holds
// only lowercase ASCII letters, digits, '_' and '$'. "orders" stays as it is, while "Orders" or
// "my table" are quoted so that their case and spaces survive.
std::wstring shown_part(const std::wstring& name)
{
    bool plain = !name.empty() && !(name[0] >= L'0' && name[0] <= L'9') && name[0] != L'$';
    for (wchar_t c : name)
        plain = plain && ((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_'
                          || c == L'$');
    return plain ? name : pgs_quoted_name(name);
}

} // namespace

std::wstring pgs_shown_name(const std::wstring& schema, const std::wstring& table)
{
    return shown_part(schema) + L"." + shown_part(table);
}

// Splits at the first point only: "a.b.c" gives schema "a" and table "b.c", and a name without a
// point falls in schema "public".
std::pair<std::wstring, std::wstring> pgs_split_name(const std::wstring& name)
{
    const size_t point = name.find(L'.');
    if (point == std::wstring::npos)
        return {L"public", name};
    return {name.substr(0, point), name.substr(point + 1)};
}

namespace {

// Measuring and cutting both step by this test, so a pair is always counted and moved over as one
// character.
bool is_pair_start(const std::wstring& text, size_t i)
{
    return text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size();
}

// the utf-8 bytes of the character at i (a surrogate pair counts whole)
size_t char_bytes(const std::wstring& text, size_t i)
{
    const wchar_t c = text[i];
    if (is_pair_start(text, i))
        return 4;
    // Any other unit takes the UTF-8 length of its own value, so a lone surrogate counts three
    // bytes.
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

} // namespace

// Gives the UTF-8 length the name will have, stepping over a surrogate pair as one four-byte
// character.
size_t pgs_name_bytes(const std::wstring& name)
{
    size_t bytes = 0;
    for (size_t i = 0; i < name.size(); i += is_pair_start(name, i) ? 2 : 1)
        bytes += char_bytes(name, i);
    return bytes;
}

std::wstring pgs_cut_name(const std::wstring& name, size_t max_bytes)
{
    size_t bytes = 0;
    size_t i = 0;
    // Stops before the first character that would pass max_bytes, so a multibyte character is left
    // out whole: "ab" followed by a two-byte character, cut to 3 bytes, keeps "ab".
    while (i < name.size() && bytes + char_bytes(name, i) <= max_bytes) {
        bytes += char_bytes(name, i);
        i += is_pair_start(name, i) ? 2 : 1;
    }
    return name.substr(0, i);
}
