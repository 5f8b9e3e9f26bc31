/*
 * turns values, defaults and field descriptions into the text of Oracle SQL and back. Names and
 * text literals are escaped, long text literals split into concatenated pieces, variant types
 * mapped to column types and NUMBER precision and scale mapped back to variant types. Dates,
 * timestamps, binaries and 16-byte GUIDs become literals or HEXTORAW calls, checked before
 * printing, and an empty result stands for a value that has no literal. ora_scan_number is the one
 * number syntax used by the checks here and by the table description. The functions share no state
 * beyond constant tables.
 */
#include "ora_util.hpp"

#include "ole_date.hpp"
#include "ole_guid.hpp"
#include "ora_limits.hpp"
#include "tk_c_numbers.hpp"
#include "tk_except.hpp"
#include "tk_log.hpp"
#include "tk_utils.hpp"
#include "udb_rec.hpp"
#include "udb_sche.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// ASCII digits only, whatever the locale says of other characters
bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// both integers are always passed, so a format with one conversion leaves the second unused
std::wstring format_int(const wchar_t* format, int a, int b = 0)
{
    wchar_t buffer[64];
    std::swprintf(buffer, 64, format, a, b);
    return buffer;
}

bool is_hex_digit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// the 32 digits of a text that is a guid as a whole (8-4-4-4-12, braced or not, blanks
// around it as a char(n) pads it), upper case; empty for any other text
std::wstring whole_guid_digits(const std::wstring& text)
{
    // e.g. " {12345678-9abc-def0-1234-56789abcdef0} " is trimmed, loses its braces at 38
    // characters and gives "123456789ABCDEF0123456789ABCDEF0"; a dash must stand at 8, 13, 18 and
    // 23 and a hex digit everywhere else
    std::wstring guid = tk_trim(text);
    if (guid.size() == 38 && guid.front() == L'{' && guid.back() == L'}')
        guid = guid.substr(1, 36);
    if (guid.size() != 36)
        return std::wstring();
    std::wstring digits;
    for (size_t i = 0; i < guid.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? guid[i] != L'-' : !is_hex_digit(guid[i]))
            return std::wstring();
        if (!dash)
            digits += wchar_t(std::towupper(wint_t(guid[i])));
    }
    return digits;
}

std::wstring replace_all_copy(std::wstring text, const std::wstring& what,
                              const std::wstring& with)
{
    // the next search starts after the inserted text, so replacing ' by '' never finds its own
    // output again
    for (size_t pos = text.find(what); pos != std::wstring::npos;
         pos = text.find(what, pos + with.size())) {
        text.replace(pos, what.size(), with);
    }
    return text;
}

// the leading number of a text as the runtime's _wtof reads it: blanks, then a number;
// no words such as inf or nan
double leading_double(const std::wstring& text)
{
    size_t start = text.find_first_not_of(L' ');
    if (start == std::wstring::npos)
        return 0.0;
    const size_t end = ora_scan_number(text, start);
    return end == start ? 0.0 : tk_c_wcstod(text.substr(start, end - start).c_str());
}

} // namespace

// true when no non-zero digit of the literal lies beyond scale decimals, so storing it at that
// scale loses nothing; a text that is not a plain number also gives true
bool ora_number_keeps(const std::wstring& literal, int scale)
{
    std::wstring text = literal;
    if (text.size() >= 2 && text.front() == L'\'' && text.back() == L'\'')
        text = text.substr(1, text.size() - 2);
    // oracle reads a text as a number without the blanks around it (char(n) pads)
    static const wchar_t blanks[] = L" \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    text = first == std::wstring::npos
               ? std::wstring()
               : text.substr(first, text.find_last_not_of(blanks) - first + 1);
    if (text.empty() || ora_scan_number(text, 0) != text.size())
        return true;
    size_t i = text[0] == L'+' || text[0] == L'-' ? 1 : 0;
    // the decimal exponent of the last digit that is not zero
    long long exponent = 0;
    long long last = 0;
    bool nonzero = false;
    long long whole = 0;
    bool point = false;
    std::wstring digits;
    // digits gathers every mantissa digit with the point dropped, and whole counts those before
    // the point
    for (; i < text.size() && text[i] != L'e' && text[i] != L'E'; ++i) {
        if (text[i] == L'.') {
            point = true;
            continue;
        }
        digits += text[i];
        if (!point)
            ++whole;
    }
    if (i < text.size()) {
        const std::wstring power = text.substr(i + 1);
        // an exponent text longer than six characters, sign included, is not evaluated and the
        // literal counts as kept
        if (power.size() > 6)
            return true;
        exponent = std::wcstoll(power.c_str(), nullptr, 10);
    }
    for (size_t k = 0; k < digits.size(); ++k)
        if (digits[k] != L'0') {
            // the digit at index k is worth ten to the power whole-1-k+exponent: "1.25" has whole
            // 1, so its 5 is at -2 and scale 1 gives false, while "1.20" ends its non-zero digits
            // at -1 and gives true
            last = whole - 1 - static_cast<long long>(k) + exponent;
            nonzero = true;
        }
    // a value of only zeros is always kept; a negative scale asks for digits above the point, so
    // "150" at scale -2 gives false
    return !nonzero || last >= -scale;
}

// returns the index after the number that starts at pos, or pos itself when none does: no blanks
// are skipped, a sign needs a digit after it, ".5" and "5." are numbers, and an exponent is taken
// only with a digit, so "1e" ends at 1 and "1e+5" at 4
size_t ora_scan_number(const std::wstring& text, size_t pos)
{
    size_t i = pos;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        ++i;
    bool digits = false;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == L'.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return pos;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-'))
            ++j;
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

std::wstring ora_quoted_name(const std::wstring& name)
{
    // a quote inside the name is doubled: a"b becomes "a""b"
    return L"\"" + replace_all_copy(name, L"\"", L"\"\"") + L"\"";
}

std::wstring ora_sql_text(const std::wstring& text)
{
    // doubles each single quote for use inside '...'; the quotes around the literal are the
    // caller's
    return replace_all_copy(text, L"'", L"''");
}

std::wstring ora_split_text_literal(const std::wstring& literal, bool large)
{
    constexpr size_t max_bytes = ora_max_text_bytes;
    if (literal.size() < 2 || literal.front() != L'\'' || literal.back() != L'\'')
        return literal;
    // a unit takes at most 3 bytes: a short text is one piece without counting
    if ((literal.size() - 2) * 3 <= max_bytes)
        return literal;
    const std::wstring body = literal.substr(1, literal.size() - 2);

    // pieces of whole characters: a doubled quote and a surrogate pair stay together
    std::vector<std::wstring> pieces(1);
    size_t bytes = 0, total = 0;
    for (size_t i = 0; i < body.size();) {
        size_t units = 1, size = 1;
        const unsigned c = unsigned(body[i]) & 0xFFFF;
        // a doubled quote is one character of one byte and stays in one piece, so no piece ends
        // inside an escape; a high surrogate takes the next unit with it as 4 bytes
        if (body[i] == L'\'' && i + 1 < body.size() && body[i + 1] == L'\'')
            units = 2;
        else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < body.size())
            units = 2, size = 4;
        else
            size = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // a piece is closed before the character that would take it past ora_max_text_bytes
        if (bytes + size > max_bytes) {
            pieces.emplace_back();
            bytes = 0;
        }
        pieces.back().append(body, i, units);
        bytes += size;
        total += size;
        i += units;
    }
    // the real byte count may still fit even though the bound above did not, and then the literal
    // stays as it was
    if (total <= max_bytes)
        return literal;
    std::wstring out;
    for (const std::wstring& piece : pieces) {
        if (!out.empty())
            out += L" || ";
        // each piece is still escaped, so it goes back between quotes as it is, wrapped in TO_CLOB
        // for a large column and in TO_NCHAR otherwise, joined by ||
        out += (large ? L"TO_CLOB('" : L"TO_NCHAR('") + piece + L"')";
    }
    return out;
}

std::wstring ora_get_native_type(const t_ftd& field)
{
    tk_trace(1, "ora_get_native_type [Oracle]");
    // a negative size becomes a very large unsigned value, so it falls to CLOB or BLOB like a size
    // of 0
    const unsigned size = static_cast<unsigned>(field.size);
    switch (field.vartype) {
    case VT_I1:
    case VT_BOOL:
        return L"NUMBER(3,0)";
    case VT_I2:
    case VT_UI1:
        return L"NUMBER(5,0)";
    case VT_I4:
    case VT_UI2:
    case VT_INT:
        return L"NUMBER(11,0)";
    case VT_UI4:
    case VT_I8:
    case VT_UINT:
        return L"NUMBER(19,0)";
    case VT_UI8:
        // 2^64 - 1 has 20 digits
        return L"NUMBER(20,0)";
    case VT_R4:
    case VT_R8:
    case VT_CY:
        return L"NUMBER";
    case VT_DECIMAL: {
        // the precision sits in bits 8 to 15 of reserved and the scale in the low byte: 0x0A02
        // gives NUMBER(10,2)
        const int precision = (field.reserved >> 8) & 0xFF;
        const int scale = field.reserved & 0xFF;
        // oracle refuses NUMBER(0,s) and precisions above 38
        if (precision == 0 || precision > 38)
            return L"NUMBER";
        return format_int(L"NUMBER(%d,%d)", precision, scale);
    }
    case VT_DATE:
        // reserved 1 marks a timestamp; any other value a plain date
        return field.reserved == 1 ? L"TIMESTAMP" : L"DATE";
    case VT_BSTR:
        if (size >= 1 && size <= unsigned(ora_max_inline_size))
            return format_int(L"NVARCHAR2(%d) ", field.size);
        tk_trace(1, "process as text");
        return L"CLOB";
    case VT_BLOB:
        if (size >= 1 && size <= unsigned(ora_max_inline_size))
            return format_int(L"RAW(%d)", field.size);
        tk_trace(1, "process as binary");
        return L"BLOB";
    default:
        // a variant type without a column type stops with an assertion
        throw tk_mail_assertion("ora_util", 124);
    }
}

namespace {

// the literal of a date as ole_date prints it; empty for no date
std::wstring date_literal(const std::wstring& printed)
{
    if (printed.empty())
        return std::wstring();
    static const std::wstring null_date = L"0000-00-00 ";
    // a printed date that starts with the zero date holds only a time, which goes to to_date with
    // a time format
    if (printed.compare(0, null_date.size(), null_date) == 0) {
        tk_trace(2, "Null date has been found");
        return L"to_date('" + printed.substr(null_date.size()) + L"', 'HH24-MI-SS')";
    }
    // ten characters are a date alone, without a time
    if (printed.size() == 10)
        return L"to_date('" + printed + L"', 'YYYY-MM-DD')";
    return L"to_date('" + printed + L"', 'YYYY-MM-DD HH24:MI:SS')";
}

// a date value whose printed form reads back as the same date: its text needs no
// second parse (four-digit years and fields in their ranges)
bool prints_back_unchanged(const SYSTEMTIME& t)
{
    // the day is checked only against 31, not against the length of its month
    return t.wYear >= 1000 && t.wYear <= 9999 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1
           && t.wDay <= 31 && t.wHour <= 23 && t.wMinute <= 59 && t.wSecond <= 59;
}

} // namespace

std::wstring to_oracle_str(const std::wstring& text, VARTYPE type)
{
    tk_wtrace(1, L"to_oracle_str(%ls,%d)", text.c_str(), int(type));
    // an empty text is the empty literal for every type
    if (text.empty())
        return L"''";

    if (type == VT_DATE) {
        ole_date date(text);
        // an unreadable date gives an empty string, which callers get instead of a literal
        if (date.get_kind() == ole_date::invalid)
            return std::wstring();
        return date_literal(date.to_wstring());
    }

    if (udb_is_binary_type(type)) {
        tk_trace(1, "GOT BLOB");
        // a binary value must be written 0x followed by hex digits, and becomes those digits
        // quoted: "0x1F" gives '1F'; any other text, and "0x" alone, give ''
        if (text.size() < 2 || text[0] != L'0' || (text[1] != L'x' && text[1] != L'X'))
            return L"''";
        for (size_t i = 2; i < text.size(); ++i)
            if (!is_hex_digit(text[i]))
                return L"''";
        tk_trace(1, "BLOB IS VALID");
        return L"'" + text.substr(2) + L"'";
    }

    const std::wstring escaped = ora_sql_text(text);
    if (ole_variant::is_text_type(type))
        return L"'" + escaped + L"'";
    // text types are quoted, other types are written as their escaped text without quotes
    return escaped;
}

std::wstring to_oracle_str(const udb_field* field, const t_ftd* column)
{
    tk_trace(1, "to_oracle_str( const udb_field *  )");
    if (!field)
        throw tk_mail_assertion("ora_util", 277);

    const VARTYPE type = field->get_type();
    // a guid named in a text becomes its 16 bytes only where the column holds 16 bytes
    const bool binary16 = column && (column->vartype == VT_BLOB ||
                                     column->vartype == (VT_ARRAY | VT_UI1)) &&
                          column->size == 16;
    if (binary16 && type == VT_BSTR) {
        // a uuid's text, or a text that is one as a whole: its bytes in the order of its
        // digits, as postgresql keeps a uuid and RAWTOHEX gives them back
        const std::wstring digits = whole_guid_digits(field->to_wstring());
        if (!digits.empty())
            return L"HEXTORAW('" + digits + L"')";
    }
    if (binary16 && (type == VT_BSTR || type == VT_BLOB || type == (VT_ARRAY | VT_UI1))) {
        // other values that ole_guid_extractor finds a GUID in are stored with the first three
        // groups reversed: hex 00112233445566778899AABBCCDDEEFF becomes 33221100 5544 7766
        // followed by 8899AABBCCDDEEFF
        ole_guid_extractor guid(field->to_string());
        if (guid.is_found()) {
            tk_trace(1, "FIELD IS A GUID!");
            const std::wstring hex = guid.get_hex();
            if (hex.size() != 32)
                throw tk_mail_assertion("ora_util", 299);
            // the first three groups are stored least significant byte first
            static const int order[] = {6, 4, 2, 0, 10, 8, 14, 12};
            std::wstring stored;
            for (int pos : order)
                stored += hex.substr(size_t(pos), 2);
            stored += hex.substr(16);
            tk_wtrace(1, L"ora_guid=%ls", stored.c_str());
            return L"HEXTORAW('" + stored + L"')";
        }
    }
    // a date value is printed once: parsing the print again would give the same date
    if (type == VT_DATE && prints_back_unchanged(field->get_date()))
        return date_literal(ole_date(field->get_date(), false).to_wstring());
    return to_oracle_str(field->to_wstring(), type);
}

std::wstring ora_value_text(const udb_field& value)
{
    const VARTYPE type = value.get_type();
    // dates keep their fraction of a second through ora_date_text
    if (type == VT_DATE)
        return ora_date_text(value);
    if (type == VT_R8 || type == VT_R4) {
        const double number = value.to_double();
        char printed[64];
        // to_chars gives the shortest text that reads back as the same number, and a float is
        // printed as a float, so 0.1f gives "0.1" rather than its double expansion
        const std::to_chars_result end
            = type == VT_R4 ? std::to_chars(printed, printed + sizeof printed, float(number))
                            : std::to_chars(printed, printed + sizeof printed, number);
        // infinities, NaN and a failed print fall back to the field's own text
        if (std::isfinite(number) && end.ec == std::errc())
            return tk_from_utf8(std::string(printed, end.ptr));
    }
    return value.to_wstring();
}

std::wstring ora_date_text(const udb_field& value)
{
    std::wstring text = value.to_wstring();
    const SYSTEMTIME& time = value.get_date();
    // the fraction in microseconds: 123 ms and 400 µs give 123400, printed ".123400" and cut to
    // ".1234"
    const unsigned fraction = unsigned(time.wMilliseconds) * 1000u + time.wMicroseconds;
    if (fraction == 0 || text.empty())
        return text;
    // a date-only text gets midnight so the fraction has a time to follow
    if (text.size() == 10)
        text += L" 00:00:00";
    wchar_t digits[16];
    std::swprintf(digits, 16, L".%06u", fraction);
    std::wstring part = digits;
    while (part.back() == L'0')
        part.pop_back();
    return text + part;
}

namespace {

int days_in_month(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // the Gregorian rule: 1900 is no leap year, 2000 is; month must be 1 to 12
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// one second later; false past the year 9999
bool add_second(int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    // each field overflows into the next, so 2023-12-31 23:59:59 becomes 2024-01-01 00:00:00, and
    // 9999-12-31 23:59:59 gives false
    if (++second < 60)
        return true;
    second = 0;
    if (++minute < 60)
        return true;
    minute = 0;
    if (++hour < 24)
        return true;
    hour = 0;
    if (++day <= days_in_month(year, month))
        return true;
    day = 1;
    if (++month <= 12)
        return true;
    month = 1;
    return ++year <= 9999;
}

} // namespace

std::wstring ora_timestamp_literal(const SYSTEMTIME& time, int scale)
{
    int year = time.wYear, month = time.wMonth, day = time.wDay;
    int hour = time.wHour, minute = time.wMinute, second = time.wSecond;
    // a field out of range, day within its month included, gives an empty string instead of a
    // literal
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > days_in_month(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::wstring();
    // the source holds microseconds: a scale beyond them has nothing more to show
    const int digits = scale < 0 ? 0 : scale > 6 ? 6 : scale;
    // unit is ten to the power 6-digits, the microseconds one printed digit stands for
    int unit = 1;
    for (int i = digits; i < 6; ++i)
        unit *= 10;
    const int micro = time.wMilliseconds * 1000 + time.wMicroseconds;
    // rounding is half up: at scale 2, 123456 µs gives (123456+5000)/10000 = 12, printed .12 with
    // FF2
    int fraction = (micro + unit / 2) / unit;
    // at scale 3, 999600 µs rounds to 1000, a whole second, so the fraction is 0 and the time
    // moves one second on; past 9999 there is no literal
    if (fraction * unit >= 1000000) {
        fraction = 0;
        if (!add_second(year, month, day, hour, minute, second))
            return std::wstring();
    }
    wchar_t text[96];
    if (digits == 0)
        std::swprintf(text, 96, L"to_timestamp('%04d-%02d-%02d %02d:%02d:%02d', "
                      L"'YYYY-MM-DD HH24:MI:SS')", year, month, day, hour, minute, second);
    else
        std::swprintf(text, 96, L"to_timestamp('%04d-%02d-%02d %02d:%02d:%02d.%0*d', "
                      L"'YYYY-MM-DD HH24:MI:SS.FF%d')", year, month, day, hour, minute,
                      second, digits, fraction, digits);
    return text;
}

// the default clause value for a column, or an empty string for none
std::wstring make_ora_def_val(const t_ftd* field)
{
    if (!field)
        throw tk_mail_assertion("ora_util", 169);

    std::wstring text = field->default_value.to_wstring();
    tk_wtrace(1, L"make_ora_def_val(%ls)", text.c_str());
    if (text.empty()) {
        tk_trace(1, "Got empty def value");
        return std::wstring();
    }

    switch (field->vartype) {
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        // only the listed integer types go to udb_integer_default; VT_I8 and VT_UI8 reach the
        // default branch and get no default
        return udb_integer_default(text);
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL: {
        const double value = leading_double(text);
        // a value past ora_max_number in either direction becomes 0
        if (value < -ora_max_number || value > ora_max_number) {
            tk_trace(1, "def value is out of range");
            return L"0";
        }
        // leading_double gives 0.0 both for a zero and for a text with no number, so only a text
        // of zeros, signs, points, commas and exponent letters, such as "-0.0", keeps its zero
        if (value == 0.0) {
            if (text == L"0" || text.find_first_not_of(L"eE-+.,0") == std::wstring::npos)
                return text;
            return std::wstring();
        }
        return text;
    }
    case VT_DATE: {
        tk_trace(1, "Got DATE def value");
        // the default is printed again by ole_date, so to_oracle_str gets the canonical form; an
        // empty print gives no default
        ole_date date(text);
        const std::wstring printed = date.to_wstring();
        tk_wtrace(1, L"After canonization: %ls", printed.c_str());
        if (printed.empty())
            return std::wstring();
        return to_oracle_str(printed, VT_DATE);
    }
    case VT_BSTR:
        tk_wtrace(1, L"Got BSTR or DATE def value: %ls", text.c_str());
        // the text is cut to the column's size in UTF-16 units, and a negative size leaves an
        // empty text, which to_oracle_str writes as ''
        if (field->size < 0 || size_t(field->size) < text.size())
            text.resize(size_t(field->size < 0 ? 0 : field->size));
        return to_oracle_str(text, VT_BSTR);
    default:
        return std::wstring();
    }
}

// maps a NUMBER's precision and scale to a variant type; precision is passed by reference and may
// come back changed
VARTYPE get_refined_num_type(int& precision, int& scale)
{
    tk_trace(1, "get_refined_num_type(prec=%d,scale=%d)", precision, scale);
    // a precision of 0 means none was declared, and above 38 is beyond NUMBER, so both become
    // doubles
    if (precision == 0 || precision > 38)
        return VT_R8;
    if (scale == 0) {
        tk_trace(1, "Refine type mapping for int (prec=%d)", precision);
        // the limits follow the digits each type holds in full: 2 digits fit a signed byte, 4 a
        // short, 9 an int, 18 a 64-bit integer
        if (precision <= 2)
            return VT_I1;
        if (precision <= 4)
            return VT_I2;
        if (precision <= 9)
            return VT_I4;
        if (precision <= 18)
            return VT_I8;
        // beyond 64 bits: exact while a decimal holds the digits
        if (precision <= 28)
            return VT_DECIMAL;
        return VT_R8;
    }
    // a scale equal to the precision, as in NUMBER(3,3), comes back with the precision one higher,
    // here 4
    if (precision == scale)
        ++precision;
    return VT_DECIMAL;
}
