/*
 * Translates parsed Oracle-dialect SELECT statements and expressions into SQLite SQL, and sets up
 * the SQLite side that this SQL depends on: the ocs_* functions, the ORANUM collation and temp
 * views that imitate the Oracle data dictionary. select splits set operators and ORDER BY from the
 * rest and hands each branch to select_core. select_core builds a scope from the FROM items
 * through add_source, then turns each item, condition and grouping with expression, which finds
 * column names by walking scopes from the inner one outwards. The translator keeps state across
 * these calls: the alias counter, the view nesting depth, the sequence flag and the last scope,
 * which order_scope_expr reads. register_functions must run on the connection before any generated
 * SQL is executed, and create_catalogue_views before a dictionary view is queried.
 */
#include "ocs_query.hpp"

#include "ocs_util.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <ctime>

namespace ocs
{

// One FROM item as name resolution sees it: the alias Oracle names are matched against, and the
// generated alias sN that the SQL uses for it.
struct source
{
    std::string alias;      // the name a qualifier matches
    std::string sql_alias;  // s1, s2 ...
    // Kept index-aligned with sqlcols: cols[i] holds the Oracle name and type, and sqlcols[i] the
    // SQLite column it is read from.
    std::vector<out_column> cols;
    std::vector<std::string> sqlcols;
    // Set only for a stored table. Subqueries, views and dictionary views leave it null, which
    // turns off ROWID and LOB locator handling for that source.
    std::shared_ptr<session::table_def> table;
};

// The sources of one SELECT. parent points at the enclosing query's scope, so correlated
// subqueries can reach outer columns, and the nearest scope that has a match wins.
struct scope
{
    std::vector<source> srcs;
    // Not owned; the enclosing scope must outlive this one while expressions are translated.
    const scope *parent = nullptr;
};

namespace
{

// ---- the catalogue views

struct cat_col
{
    const char *name;
    const char *type;  // VARCHAR2 NUMBER LONG DATE
    // Zero for the NUMBER, LONG and DATE columns in the table below.
    int len;
    // SQLite expression that yields the column. The placeholder %USER% is replaced by the quoted
    // user name when the views are created.
    const char *sql;
};

struct cat_view
{
    const char *name;
    std::vector<cat_col> cols;
    // FROM clause text, which may carry a WHERE. It is empty for DUAL, whose view is then a SELECT
    // with no FROM.
    const char *from;
};

// Built once, on first use, as a function-local static, so the pointers that find_cat hands out
// stay valid for the life of the program.
const std::vector<cat_view> &cat_views()
{
    static const std::vector<cat_view> v = {
        {"USER_TABLES",
         {{"TABLE_NAME", "VARCHAR2", 128, "o.name"},
          {"TABLESPACE_NAME", "VARCHAR2", 30, "'USERS'"},
          {"STATUS", "VARCHAR2", 8, "'VALID'"},
          {"NUM_ROWS", "NUMBER", 0, "NULL"},
          {"TEMPORARY", "VARCHAR2", 1, "'N'"},
          {"NESTED", "VARCHAR2", 3, "'NO'"},
          {"IOT_TYPE", "VARCHAR2", 12, "NULL"},
          {"PARTITIONED", "VARCHAR2", 3, "'NO'"},
          {"DROPPED", "VARCHAR2", 3, "'NO'"}},
         "ocs_obj o WHERE o.type='TABLE'"},
        {"USER_TAB_COLUMNS",
         {{"TABLE_NAME", "VARCHAR2", 128, "c.tab"},
          {"COLUMN_NAME", "VARCHAR2", 128, "c.name"},
          {"DATA_TYPE", "VARCHAR2", 128, "c.type"},
          {"DATA_TYPE_MOD", "VARCHAR2", 3, "NULL"},
          {"DATA_LENGTH", "NUMBER", 0, "c.len"},
          {"DATA_PRECISION", "NUMBER", 0, "c.prec"},
          {"DATA_SCALE", "NUMBER", 0, "c.scale"},
          {"NULLABLE", "VARCHAR2", 1, "c.nullable"},
          {"COLUMN_ID", "NUMBER", 0, "c.pos"},
          {"DEFAULT_LENGTH", "NUMBER", 0, "length(c.def)"},
          {"DATA_DEFAULT", "LONG", 0, "c.def"},
          {"CHAR_LENGTH", "NUMBER", 0, "c.char_len"},
          {"CHAR_USED", "VARCHAR2", 1, "c.char_used"}},
         "ocs_col c"},
        {"USER_COL_COMMENTS",
         {{"TABLE_NAME", "VARCHAR2", 128, "c.tab"},
          {"COLUMN_NAME", "VARCHAR2", 128, "c.name"},
          {"COMMENTS", "VARCHAR2", 4000, "c.comments"}},
         "ocs_col c"},
        {"USER_TAB_COMMENTS",
         {{"TABLE_NAME", "VARCHAR2", 128, "o.name"},
          {"TABLE_TYPE", "VARCHAR2", 11, "o.type"},
          {"COMMENTS", "VARCHAR2", 4000, "(SELECT comments FROM ocs_tabcom t WHERE t.tab=o.name)"}},
         "ocs_obj o WHERE o.type IN ('TABLE','VIEW')"},
        {"USER_CONSTRAINTS",
         {{"OWNER", "VARCHAR2", 128, "%USER%"},
          {"CONSTRAINT_NAME", "VARCHAR2", 128, "k.name"},
          {"CONSTRAINT_TYPE", "VARCHAR2", 1, "k.type"},
          {"TABLE_NAME", "VARCHAR2", 128, "k.tab"},
          {"SEARCH_CONDITION", "LONG", 0, "NULL"},
          {"R_OWNER", "VARCHAR2", 128, "CASE WHEN k.type='R' THEN %USER% END"},
          {"R_CONSTRAINT_NAME", "VARCHAR2", 128, "k.r_cons"},
          {"DELETE_RULE", "VARCHAR2", 9, "k.delete_rule"},
          {"STATUS", "VARCHAR2", 8, "'ENABLED'"},
          {"DEFERRABLE", "VARCHAR2", 14, "'NOT DEFERRABLE'"},
          {"VALIDATED", "VARCHAR2", 13, "'VALIDATED'"},
          {"GENERATED", "VARCHAR2", 14, "k.generated"},
          {"INDEX_NAME", "VARCHAR2", 128, "k.index_name"}},
         "ocs_cons k"},
        {"USER_CONS_COLUMNS",
         {{"OWNER", "VARCHAR2", 128, "%USER%"},
          {"CONSTRAINT_NAME", "VARCHAR2", 128, "k.cons"},
          {"TABLE_NAME", "VARCHAR2", 128, "k.tab"},
          {"COLUMN_NAME", "VARCHAR2", 4000, "k.col"},
          {"POSITION", "NUMBER", 0, "k.pos"}},
         "ocs_conscol k"},
        {"USER_INDEXES",
         {{"INDEX_NAME", "VARCHAR2", 128, "i.name"},
          {"INDEX_TYPE", "VARCHAR2", 27, "'NORMAL'"},
          {"TABLE_OWNER", "VARCHAR2", 128, "%USER%"},
          {"TABLE_NAME", "VARCHAR2", 128, "i.tab"},
          {"TABLE_TYPE", "VARCHAR2", 11, "'TABLE'"},
          {"UNIQUENESS", "VARCHAR2", 9, "i.uniq"},
          {"STATUS", "VARCHAR2", 8, "'VALID'"},
          {"GENERATED", "VARCHAR2", 1, "i.generated"}},
         "ocs_idx i"},
        {"USER_IND_COLUMNS",
         {{"INDEX_NAME", "VARCHAR2", 128, "i.idx"},
          {"TABLE_NAME", "VARCHAR2", 128, "i.tab"},
          {"COLUMN_NAME", "VARCHAR2", 4000, "i.col"},
          {"COLUMN_POSITION", "NUMBER", 0, "i.pos"},
          {"DESCEND", "VARCHAR2", 4, "'ASC'"}},
         "ocs_idxcol i"},
        {"USER_SEQUENCES",
         {{"SEQUENCE_NAME", "VARCHAR2", 128, "q.name"},
          {"MIN_VALUE", "NUMBER", 0, "q.minv"},
          {"MAX_VALUE", "NUMBER", 0, "q.maxv"},
          {"INCREMENT_BY", "NUMBER", 0, "q.incr"},
          {"CYCLE_FLAG", "VARCHAR2", 1, "q.cyc"},
          {"ORDER_FLAG", "VARCHAR2", 1, "'Y'"},
          {"CACHE_SIZE", "NUMBER", 0, "0"},
          {"LAST_NUMBER", "NUMBER", 0, "q.next"}},
         "ocs_seq q"},
        {"USER_OBJECTS",
         {{"OBJECT_NAME", "VARCHAR2", 128, "o.name"},
          {"SUBOBJECT_NAME", "VARCHAR2", 128, "NULL"},
          {"OBJECT_ID", "NUMBER", 0, "o.id"},
          {"OBJECT_TYPE", "VARCHAR2", 23, "o.type"},
          {"CREATED", "DATE", 0, "o.created"},
          {"STATUS", "VARCHAR2", 7, "o.status"},
          {"TEMPORARY", "VARCHAR2", 1, "'N'"},
          {"GENERATED", "VARCHAR2", 1, "'N'"}},
         "ocs_obj o"},
        {"USER_VIEWS",
         {{"VIEW_NAME", "VARCHAR2", 128, "v.name"},
          {"TEXT_LENGTH", "NUMBER", 0, "length(v.text)"},
          {"TEXT", "LONG", 0, "v.text"}},
         "ocs_view v"},
        {"ALL_VIEWS",
         {{"OWNER", "VARCHAR2", 128, "%USER%"},
          {"VIEW_NAME", "VARCHAR2", 128, "v.name"},
          {"TEXT_LENGTH", "NUMBER", 0, "length(v.text)"},
          {"TEXT", "LONG", 0, "v.text"}},
         "ocs_view v"},
        {"USER_TRIGGERS",
         {{"TRIGGER_NAME", "VARCHAR2", 128, "g.name"},
          {"TRIGGER_TYPE", "VARCHAR2", 16, "'BEFORE EACH ROW'"},
          {"TRIGGERING_EVENT", "VARCHAR2", 246, "'INSERT'"},
          {"TABLE_NAME", "VARCHAR2", 128, "g.tab"},
          {"STATUS", "VARCHAR2", 8, "'ENABLED'"},
          {"TRIGGER_BODY", "LONG", 0, "g.text"}},
         "ocs_trg g"},
        {"ALL_TABLES",
         {{"OWNER", "VARCHAR2", 128, "%USER%"}, {"TABLE_NAME", "VARCHAR2", 128, "o.name"}},
         "ocs_obj o WHERE o.type='TABLE'"},
        {"V$VERSION", {{"BANNER", "VARCHAR2", 80, "b.banner"}}, "temp.ocs_banner b"},
        {"DUAL", {{"DUMMY", "VARCHAR2", 1, "'X'"}}, ""},
    };
    return v;
}

// Linear search with an exact, case-sensitive match, so a caller must pass the name as it is
// stored (for example "USER_TABLES"). Returns null when the name is not a dictionary view.
const cat_view *find_cat(const std::string &name)
{
    for (const cat_view &v : cat_views())
        if (name == v.name)
            return &v;
    return nullptr;
}

// Only the type name and length are set; all other otype fields keep their defaults.
otype cat_type(const cat_col &c)
{
    otype t;
    t.name = c.type;
    t.len = c.len;
    return t;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// scanned again. For example, replacing "%USER%" with "'APP'" turns "CASE WHEN k.type='R' THEN
// %USER% END" into "... THEN 'APP' END".
std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// ---- SQLite functions

std::string arg_text(sqlite3_value *v)
{
    // A NULL value gives an empty string. The length comes from sqlite3_value_bytes, so embedded
    // NUL bytes are kept.
    const unsigned char *t = sqlite3_value_text(v);
    return t ? std::string(reinterpret_cast<const char *>(t), sqlite3_value_bytes(v)) : "";
}

void result_error(sqlite3_context *ctx, const ora_error &e)
{
    // The ora_error's message becomes the SQLite error text; the -1 length means it is read up to
    // its NUL.
    sqlite3_result_error(ctx, e.what(), -1);
}

// Integers convert exactly. Floats go through double_text and are parsed back. Text and other
// types are parsed as text, so non-numeric text gives nullopt.
std::optional<decimal> number_of(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return decimal::from_int(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return decimal::parse(double_text(sqlite3_value_double(v)));
    default:
        return decimal::parse(arg_text(v));
    }
}

void fn_rowid(sqlite3_context *ctx, int, sqlite3_value **a)
{
    // Joins the table's object id and the SQLite rowid into the ROWID text that column resolution
    // exposes for stored tables.
    std::string r = encode_rowid(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1]));
    sqlite3_result_text(ctx, r.c_str(), int(r.size()), SQLITE_TRANSIENT);
}

// the result of || is VARCHAR2 of at most 4000 bytes, NVARCHAR2 of at most 2000 utf-16
// units when a side is national text, a CLOB without limit when a side is a CLOB
enum class concat_kind { text, national, clob };

// Declared here so that the three registered entry points can sit above the shared body.
void concat(sqlite3_context *ctx, int n, sqlite3_value **a, concat_kind kind);

void fn_concat(sqlite3_context *ctx, int n, sqlite3_value **a)
{
    concat(ctx, n, a, concat_kind::text);
}

void fn_nconcat(sqlite3_context *ctx, int n, sqlite3_value **a)
{
    concat(ctx, n, a, concat_kind::national);
}

void fn_lconcat(sqlite3_context *ctx, int n, sqlite3_value **a)
{
    concat(ctx, n, a, concat_kind::clob);
}

// NULL arguments are skipped, so 'ab' || NULL gives 'ab', as in Oracle. Blobs are appended as hex,
// integers and floats in their decimal rendering, and text as it is. The result is checked against
// the limit of its kind.
void concat(sqlite3_context *ctx, int n, sqlite3_value **a, concat_kind kind)
{
    std::string r;
    for (int i = 0; i < n; ++i) {
        if (sqlite3_value_type(a[i]) == SQLITE_NULL)
            continue;
        if (sqlite3_value_type(a[i]) == SQLITE_BLOB) {
            r += hex_encode(std::string(static_cast<const char *>(sqlite3_value_blob(a[i])),
                                        sqlite3_value_bytes(a[i])));
        } else if (sqlite3_value_type(a[i]) != SQLITE_TEXT) {
            auto d = number_of(a[i]);
            r += d ? d->render() : arg_text(a[i]);
        } else {
            r += arg_text(a[i]);
        }
    }
    // The VARCHAR2 limit counts bytes, and the national limit counts UTF-16 units; a CLOB result
    // is never checked.
    if ((kind == concat_kind::text && r.size() > 4000) ||
        (kind == concat_kind::national && utf16_length(r) > 2000)) {
        sqlite3_result_error(ctx, message(1489).c_str(), -1);
        return;
    }
    // An empty result, including NULL || NULL, becomes SQL NULL, because Oracle treats the empty
    // string as NULL.
    if (r.empty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, r.c_str(), int(r.size()), SQLITE_TRANSIENT);
}

// TO_DATE, and TO_TIMESTAMP where the function's data is not null
void fn_to_date(sqlite3_context *ctx, int n, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The user data pointer tells the two registrations apart: ocs_to_timestamp passes the address
    // of timestamp_mark, and ocs_to_date passes null.
    const bool timestamp = sqlite3_user_data(ctx) != nullptr;
    try {
        std::string text = arg_text(a[0]);
        // With no second argument the mask defaults to DD-MON-RR. A parse failure in to_date turns
        // into a SQLite error through result_error.
        datetime d = to_date(text, n > 1 ? arg_text(a[1]) : "DD-MON-RR", timestamp);
        std::string r = d.text(timestamp);
        sqlite3_result_text(ctx, r.c_str(), int(r.size()), SQLITE_TRANSIENT);
    } catch (const ora_error &e) {
        result_error(ctx, e);
    }
}

void fn_hextoraw(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Text that is not valid hex gives message 1465 instead of a blob.
    auto b = hex_decode(arg_text(a[0]));
    if (!b) {
        sqlite3_result_error(ctx, message(1465).c_str(), -1);
        return;
    }
    sqlite3_result_blob(ctx, b->data(), int(b->size()), SQLITE_TRANSIENT);
}

// Returns the decimal as canonical text, not as a SQLite number, which keeps it in the same text
// form as the other NUMBER values this translator produces. Text that does not parse gives message
// 1722.
void fn_to_number(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto d = number_of(a[0]);
    if (!d) {
        sqlite3_result_error(ctx, message(1722).c_str(), -1);
        return;
    }
    std::string r = d->render();
    sqlite3_result_text(ctx, r.c_str(), int(r.size()), SQLITE_TRANSIENT);
}

// TO_CHAR(number, mask) for the elements 9, 0, ',' or G, '.' or D and the FM prefix; an
// empty result for any other mask (ORA-01481)
std::optional<std::string> number_with_mask(const decimal &value, std::string mask)
{
    // With FM, the mask's leading sign blank and padding are dropped, and trailing zeros at 9
    // positions after the point are removed.
    bool fm = mask.compare(0, 2, "FM") == 0;
    if (fm)
        mask.erase(0, 2);
    const size_t point = mask.find_first_of(".D");
    const std::string whole = mask.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : mask.substr(point + 1);
    // Rejects an empty mask, and any element other than 9, 0, comma and G before the point or
    // other than 9 and 0 after it. The caller turns nullopt into ORA-01481.
    if (mask.empty() || whole.find_first_not_of("90,G") != std::string::npos ||
        fraction.find_first_not_of("90") != std::string::npos)
        return std::nullopt;

    const int scale = int(fraction.size());
    const decimal r = value.rounded(scale);
    // Positions outside the stored digits read as '0', so fraction places beyond the value's
    // precision pad with zeros.
    auto digit_at = [&](int i) { return i >= 0 && i < int(r.digits.size()) ? r.digits[i] : '0'; };
    std::string int_digits;
    for (int i = 0; i < r.integer_digits(); ++i)
        int_digits += digit_at(i);
    const size_t positions = std::count_if(whole.begin(), whole.end(),
                                           [](char c) { return c == '9' || c == '0'; });
    // Too many integer digits fill the whole width, the mask plus the sign column, with '#'. For
    // example, 12345 under "999" gives "####".
    if (int_digits.size() > positions)
        return std::string(mask.size() + 1, '#');

    // leading zeros from the first 0 of the mask on
    const size_t need = positions - int_digits.size();
    size_t first_zero = std::string::npos, p = 0;
    for (char c : whole) {
        if (c == '0' && first_zero == std::string::npos)
            first_zero = p;
        if (c == '9' || c == '0')
            ++p;
    }
    std::string body;
    bool printed = false;
    p = 0;
    for (char c : whole) {
        // A group separator is written only after a digit has been printed, so leading separators
        // vanish. For example, 42 under "9,999" has need 2; the first two 9s and the comma print
        // nothing, and the body is "42".
        if (c == ',' || c == 'G') {
            if (printed)
                body += ',';
            continue;
        }
        if (p >= need) {
            body += int_digits[p - need];
            printed = true;
        } else if (first_zero != std::string::npos && p >= first_zero) {
            body += '0';
            printed = true;
        }
        ++p;
    }
    // When no digit position prints anything and the mask has no point, a single 0 is written, so
    // the integer part is never empty.
    if (!printed && point == std::string::npos)
        body += '0';
    if (point != std::string::npos) {
        std::string digits;
        for (int k = 0; k < scale; ++k)
            digits += digit_at(r.integer_digits() + k);
        // FM drops the trailing zeros that stand at 9s
        if (fm)
            while (!digits.empty() && fraction[digits.size() - 1] == '9' && digits.back() == '0')
                digits.pop_back();
        body += '.' + digits;
    }
    // A value that rounds to zero gets no minus sign.
    const bool negative = r.neg && !r.is_zero();
    if (fm)
        return (negative ? "-" : "") + body;
    // Without FM, the first column holds the sign: a blank or '-'. The result is then left-padded
    // to the mask length plus one. For example, 1234.5 under "9,990.00" gives " 1,234.50", which
    // is nine characters for an eight-character mask.
    body.insert(0, negative ? "-" : " ");
    if (body.size() < mask.size() + 1)
        body.insert(0, mask.size() + 1 - body.size(), ' ');
    return body;
}

// With a mask, the text is first read as an ISO datetime and formatted. Otherwise a number, or
// text that parses as one, is formatted as a number. Any other text is returned unchanged.
void fn_to_char(sqlite3_context *ctx, int n, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string text = arg_text(a[0]);
    if (n > 1) {
        auto d = datetime::parse_iso(text);
        if (d) {
            // Upper-casing the mask lets lowercase masks match the same elements.
            std::string mask = upper_ascii(arg_text(a[1]));
            char buf[16];
            std::string out;
            // Recognised elements are YYYY, MM, DD, HH24, MI, SS and FF with an optional digit.
            // Each other character is copied one at a time, so separators such as '-', ':' and
            // spaces survive, and an unknown element such as HH comes out as its letters.
            for (size_t i = 0; i < mask.size();) {
                auto put = [&](const char *k, int v, const char *f) {
                    if (mask.compare(i, std::strlen(k), k) != 0)
                        return false;
                    std::snprintf(buf, sizeof buf, f, v);
                    out += buf;
                    i += std::strlen(k);
                    return true;
                };
                if (put("YYYY", d->year, "%04d") || put("MM", d->month, "%02d") ||
                    put("DD", d->day, "%02d") || put("HH24", d->hour, "%02d") ||
                    put("MI", d->minute, "%02d") || put("SS", d->second, "%02d"))
                    continue;
                if (mask.compare(i, 2, "FF") == 0) {
                    // FFn cuts the nine digits kept to n; FF shows them all
                    i += 2;
                    size_t digits = 9;
                    if (i < mask.size() && mask[i] >= '1' && mask[i] <= '9')
                        digits = size_t(mask[i++] - '0');
                    // The nanoseconds are always printed as nine digits, and then the first n are
                    // kept. FF3 therefore truncates the value to three places rather than rounding
                    // it.
                    std::snprintf(buf, sizeof buf, "%09d", d->nano);
                    out.append(buf, digits);
                    continue;
                }
                out += mask[i++];
            }
            sqlite3_result_text(ctx, out.c_str(), int(out.size()), SQLITE_TRANSIENT);
            return;
        }
    }
    // The numeric branch also covers a masked call whose argument is neither an ISO datetime nor a
    // number. That case keeps the original text, because d is then empty.
    if (sqlite3_value_type(a[0]) != SQLITE_TEXT || decimal::parse(text)) {
        auto d = number_of(a[0]);
        if (d && n > 1) {
            auto masked = number_with_mask(*d, upper_ascii(arg_text(a[1])));
            if (!masked) {
                sqlite3_result_error(ctx, message(1481).c_str(), -1);
                return;
            }
            text = *masked;
        } else if (d) {
            text = d->render();
        }
    }
    sqlite3_result_text(ctx, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

// TO_CHAR of a BINARY_FLOAT (a[1] 1) or BINARY_DOUBLE: Oracle's text, or the number mask
// over the value's shortest digits
void fn_to_char_ieee(sqlite3_context *ctx, int n, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const double x = sqlite3_value_double(a[0]);
    // a[1] is the precision flag added by the translator; the user's mask, if any, is a[2].
    const bool single = sqlite3_value_int(a[1]) != 0;
    std::string text;
    if (n > 2) {
        const auto d = decimal::parse(ieee_stored_text(x, single));
        const auto masked =
            d ? number_with_mask(*d, upper_ascii(arg_text(a[2]))) : std::optional<std::string>();
        // Width is the mask length plus the sign column, the same as an overflow in
        // number_with_mask.
        if (!d) {
            // an infinity fills the mask with #
            text = std::string(arg_text(a[2]).size() + 1, '#');
        } else if (!masked) {
            sqlite3_result_error(ctx, message(1481).c_str(), -1);
            return;
        } else {
            text = *masked;
        }
    } else {
        text = ieee_display_text(x, single);
    }
    sqlite3_result_text(ctx, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

void fn_sysdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    // Uses local time with whole seconds. localtime_r is the POSIX reentrant form.
    std::time_t now = std::time(nullptr);
    std::tm tm;
    localtime_r(&now, &tm);
    datetime d;
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    std::string r = d.text();
    sqlite3_result_text(ctx, r.c_str(), int(r.size()), SQLITE_TRANSIENT);
}

void fn_seq(sqlite3_context *ctx, int, sqlite3_value **a, bool next)
{
    // The session pointer is the user data given when ocs_nextval and ocs_currval are registered.
    // An ora_error from the session becomes the SQLite error.
    session *s = static_cast<session *>(sqlite3_user_data(ctx));
    try {
        std::string r = next ? s->next_value(arg_text(a[0])) : s->current_value(arg_text(a[0]));
        sqlite3_result_text(ctx, r.c_str(), int(r.size()), SQLITE_TRANSIENT);
    } catch (const ora_error &e) {
        result_error(ctx, e);
    }
}

void fn_nextval(sqlite3_context *ctx, int n, sqlite3_value **a)
{
    fn_seq(ctx, n, a, true);
}

void fn_currval(sqlite3_context *ctx, int n, sqlite3_value **a)
{
    fn_seq(ctx, n, a, false);
}

// When both sides parse as decimals they compare numerically, so "9" sorts before "10". Otherwise
// the comparison is bytewise on the text, giving "10" before "9", and the result is reduced to -1,
// 0 or 1.
int collate_number(void *, int la, const void *a, int lb, const void *b)
{
    std::string x(static_cast<const char *>(a), la), y(static_cast<const char *>(b), lb);
    auto dx = decimal::parse(x), dy = decimal::parse(y);
    if (dx && dy)
        return dx->compare(*dy);
    int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace

void register_functions(sqlite3 *db, session *s)
{
    // ORANUM is what LENGTH's result is collated with, so it must exist before that SQL is
    // prepared.
    sqlite3_create_collation(db, "ORANUM", SQLITE_UTF8, nullptr, collate_number);
    // Deterministic functions can be used where SQLite requires it, such as indexes and constant
    // folding. SYSDATE, NEXTVAL and CURRVAL are registered without the flag because each call may
    // return a new value.
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "ocs_rowid", 2, det, nullptr, fn_rowid, nullptr, nullptr);
    sqlite3_create_function(db, "ocs_concat", -1, det, nullptr, fn_concat, nullptr, nullptr);
    sqlite3_create_function(db, "ocs_nconcat", -1, det, nullptr, fn_nconcat, nullptr, nullptr);
    sqlite3_create_function(db, "ocs_lconcat", -1, det, nullptr, fn_lconcat, nullptr, nullptr);
    sqlite3_create_function(db, "ocs_to_date", -1, det, nullptr, fn_to_date, nullptr, nullptr);
    // Only the address matters, as a non-null marker that fn_to_date reads. Being static, it stays
    // valid for as long as the connection may call the function.
    static int timestamp_mark = 1;
    sqlite3_create_function(db, "ocs_to_timestamp", -1, det, &timestamp_mark, fn_to_date,
                            nullptr, nullptr);
    sqlite3_create_function(db, "ocs_hextoraw", 1, det, nullptr, fn_hextoraw, nullptr, nullptr);
    sqlite3_create_function(db, "ocs_to_number", 1, det, nullptr, fn_to_number, nullptr, nullptr);
    sqlite3_create_function(db, "ocs_to_char", -1, det, nullptr, fn_to_char, nullptr, nullptr);
    sqlite3_create_function(db, "ocs_to_char_ieee", -1, det, nullptr, fn_to_char_ieee, nullptr,
                            nullptr);
    sqlite3_create_function(db, "ocs_sysdate", 0, SQLITE_UTF8, nullptr, fn_sysdate, nullptr, nullptr);
    sqlite3_create_function(db, "ocs_nextval", 1, SQLITE_UTF8, s, fn_nextval, nullptr, nullptr);
    sqlite3_create_function(db, "ocs_currval", 1, SQLITE_UTF8, s, fn_currval, nullptr, nullptr);
}

void create_catalogue_views(sqlite3 *db, const std::string &user)
{
    // Builds one script, a temp banner table followed by one temp view per dictionary entry, and
    // runs it with a single sqlite3_exec.
    std::string sql = "CREATE TEMP TABLE IF NOT EXISTS ocs_banner(pos INTEGER, banner TEXT);";
    for (const cat_view &v : cat_views()) {
        // The views are created without IF NOT EXISTS, so a second call on the same connection
        // fails at the first view and throws.
        sql += "CREATE TEMP VIEW " + sql_table_name(v.name) + " AS SELECT ";
        for (size_t i = 0; i < v.cols.size(); ++i) {
            if (i)
                sql += ", ";
            sql += replace_all(v.cols[i].sql, "%USER%", sql_quote(user)) + " AS " +
                   sql_column_name(v.cols[i].name);
        }
        if (*v.from)
            sql += std::string(" FROM ") + v.from;
        // Keeps the banner lines in their pos order.
        if (std::string(v.name) == "V$VERSION")
            sql += " ORDER BY b.pos";
        sql += ";";
    }
    char *err = nullptr;
    // The SQLite error text is copied before sqlite3_free and then rethrown as a runtime_error.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string e = err ? err : "";
        sqlite3_free(err);
        throw std::runtime_error("ocisim catalogue: " + e);
    }
}

bool is_catalogue_view(const std::string &name)
{
    return find_cat(name) != nullptr;
}

// Returns an empty vector for a name that is not a dictionary view.
std::vector<out_column> catalogue_columns(const std::string &name)
{
    std::vector<out_column> out;
    if (const cat_view *v = find_cat(name))
        for (const cat_col &c : v->cols)
            out.push_back({c.name, cat_type(c)});
    return out;
}

// ---- the translator

std::string translator::literal(const value &v, otype &t)
{
    switch (v.k) {
    case value::null:
        t.name = "VARCHAR2";
        return "NULL";
    case value::num:
        t.name = "NUMBER";
        // Numbers stay quoted decimal text, so no precision is lost to SQLite's integer or real
        // types.
        return sql_quote(v.s);
    case value::date:
        t.name = "DATE";
        return sql_quote(v.s);
    case value::raw:
        t.name = "RAW";
        return "x'" + hex_encode(v.s) + "'";
    case value::empty_blob:
        t.name = "BLOB";
        return "x''";
    case value::empty_clob:
        t.name = "CLOB";
        return "''";
    // A text literal is typed CHAR with its byte length, which makes comparisons against it
    // blank-padded (see the comparison case in expression).
    case value::str:
        t.name = "CHAR";
        t.len = int(v.s.size());
        return sql_quote(v.s);
    case value::ieee:
        // SQLite reads 9e999 as an infinity
        t.name = "BINARY_DOUBLE";
        // NaN has no SQLite literal and becomes NULL; any other text is emitted as it stands.
        return v.s == "inf" ? "9e999" : v.s == "-inf" ? "-9e999" : v.s == "nan" ? "NULL" : v.s;
    }
    // Reached only if v.k holds a value outside the listed cases.
    return "NULL";
}

// Adds one FROM item to the scope and returns its SQL fragment, led by the join keyword. The
// caller appends any ON clause afterwards, and that clause can see this source because it is
// pushed first.
std::string translator::add_source(scope &sc, const from_item &f)
{
    source src;
    // The counter belongs to the translator, so aliases stay unique across nested subqueries and
    // views within one translation.
    src.sql_alias = "s" + std::to_string(++next_alias_);
    std::string from_sql;
    if (f.sub) {
        // A FROM subquery gets no parent scope, so it cannot refer to outer columns. Its columns
        // are read as c1, c2 and so on, because select_core names every item cN.
        query q = select(*f.sub, nullptr, false);
        src.cols = q.cols;
        for (size_t i = 0; i < q.cols.size(); ++i)
            src.sqlcols.push_back("c" + std::to_string(i + 1));
        from_sql = "(" + q.sql + ")";
        src.alias = f.alias;
    } else {
        // Only no schema, SYS, PUBLIC or the current user is accepted; any other schema gives
        // ORA-00942. With SYS or PUBLIC, stored tables and views are skipped.
        bool sys = f.schema == "SYS" || f.schema == "PUBLIC";
        if (!f.schema.empty() && !sys && f.schema != s_.user())
            fail(942);
        std::shared_ptr<session::table_def> t = sys ? nullptr : s_.table(f.name);
        std::string vtype = t || sys ? "" : s_.object_type(f.name);
        if (t) {
            src.table = t;
            for (const auto &c : t->cols) {
                src.cols.push_back({c.name, c.t});
                src.sqlcols.push_back(c.sqlname);
            }
            from_sql = t->sqlname;
        } else if (vtype == "VIEW") {
            // Bounds how deeply views may nest inside one another, so a view that reaches itself
            // ends with ORA-00942 instead of recursing without end.
            if (++depth_ > 20)
                fail(942);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(s_.db_, "SELECT text, cols FROM ocs_view WHERE name=?", -1, &st,
                               nullptr);
            sqlite3_bind_text(st, 1, f.name.c_str(), -1, SQLITE_TRANSIENT);
            std::string text, cols;
            if (sqlite3_step(st) == SQLITE_ROW) {
                text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
                if (sqlite3_column_text(st, 1))
                    cols = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
            }
            sqlite3_finalize(st);
            // The stored view text is tokenised, parsed and translated again on every use, and
            // inlined as a subquery.
            auto toks = tokenize(text, s_.max_ident());
            statement vs = parse(text, toks);
            query q = select(*vs.query, nullptr, false);
            src.cols = q.cols;
            // names given to the view's columns, separated by newlines
            size_t k = 0;
            // The names are applied in order to as many columns as both lists cover. For example,
            // "A\nB" renames the first column to A and the second to B, and then stops once p
            // passes the end.
            for (size_t p = 0; !cols.empty() && p <= cols.size() && k < src.cols.size(); ++k) {
                size_t e = cols.find('\n', p);
                if (e == std::string::npos)
                    e = cols.size();
                src.cols[k].name = cols.substr(p, e - p);
                p = e + 1;
            }
            for (size_t i = 0; i < q.cols.size(); ++i)
                src.sqlcols.push_back("c" + std::to_string(i + 1));
            from_sql = "(" + q.sql + ")";
            --depth_;
        } else if (is_catalogue_view(f.name) && (f.schema.empty() || sys || f.name == "DUAL")) {
            src.cols = catalogue_columns(f.name);
            for (const auto &c : src.cols)
                src.sqlcols.push_back(sql_column_name(c.name));
            from_sql = sql_table_name(f.name);
        } else {
            fail(942);
        }
        // Tables and views default their alias to the object name. A subquery has only its
        // explicit alias, which may be empty.
        src.alias = f.alias.empty() ? f.name : f.alias;
    }
    std::string join_sql;
    // The first source has no separator and a bare list item joins with a comma. Any join word
    // other than INNER, CROSS, LEFT or RIGHT produces FULL JOIN.
    if (sc.srcs.empty())
        join_sql = "";
    else if (f.join.empty())
        join_sql = ", ";
    else if (f.join == "INNER")
        join_sql = " JOIN ";
    else if (f.join == "CROSS")
        join_sql = " CROSS JOIN ";
    else if (f.join == "LEFT")
        join_sql = " LEFT JOIN ";
    else if (f.join == "RIGHT")
        join_sql = " RIGHT JOIN ";
    else
        join_sql = " FULL JOIN ";
    sc.srcs.push_back(src);
    return join_sql + from_sql + " AS " + src.sql_alias;
}


translator::query translator::select(const select_stmt &q, const scope *parent, bool top)
{
    // Hidden rowid columns are requested only when there is no set operator, because rows from a
    // compound query cannot be traced back to one table row.
    query first = select_core(q, parent, top && !q.next);
    if (q.next) {
        const select_stmt *cur = &q;
        std::string sql = first.sql;
        while (cur->next) {
            query n = select_core(*cur->next, parent, false);
            // Every branch must have as many columns as the first, or the statement fails with
            // ORA-01789. The first branch supplies the names and types.
            if (n.cols.size() != first.cols.size())
                fail(1789);
            // SQLite spells MINUS as EXCEPT; every other operator is passed through as written.
            std::string op = cur->set_op == "MINUS" ? "EXCEPT" : cur->set_op;
            sql += " " + op + " " + n.sql;
            cur = cur->next.get();
        }
        first.sql = sql;
        // After a set operator, no column carries a hidden rowid.
        first.lob_rowid_col.assign(first.cols.size(), -1);
    }
    if (!q.order_by.empty()) {
        // the ORDER BY belongs to the whole query: positions, select-list names or, for a
        // single select, any expression over its sources
        std::string ob;
        for (const order_item &o : q.order_by) {
            std::string item;
            if (o.e->kind == expr::num) {
                auto d = decimal::parse(o.e->text);
                auto v = d ? d->to_int128() : std::nullopt;
                // A position outside 1 to the column count, or one that is not an integer, gives
                // ORA-01785. ORDER BY 2 becomes "c2".
                if (!v || *v < 1 || *v > (__int128)first.cols.size())
                    fail(1785);
                item = "c" + std::to_string((long long)*v);
            } else if (o.e->kind == expr::column && o.e->parts.size() == 1) {
                // a select-list alias; after a set operator any select-list name
                for (size_t i = 0; i < first.cols.size() && item.empty(); ++i)
                    if (first.cols[i].name == o.e->parts[0] && (first.aliased[i] || q.next))
                        item = "c" + std::to_string(i + 1);
            }
            if (item.empty()) {
                if (q.next)
                    fail(1785);
                // Translated in the scope of the most recent select_core, which for a single
                // select is this query's own scope.
                item = order_scope_expr(*o.e);
            }
            if (!ob.empty())
                ob += ", ";
            // When NULLS is not given, DESC puts NULLs first and ASC puts them last. For example,
            // "c2 DESC" becomes "c2 DESC NULLS FIRST".
            int nulls = o.nulls ? o.nulls : (o.desc ? 1 : 2);
            ob += item + (o.desc ? " DESC" : " ASC") + (nulls == 1 ? " NULLS FIRST" : " NULLS LAST");
        }
        first.sql += " ORDER BY " + ob;
    }
    return first;
}

translator::query translator::select_core(const select_stmt &q, const scope *parent, bool top)
{
    // Each core has its own scope. The shared_ptr keeps it alive after return through last_scope_.
    auto sc = std::make_shared<scope>();
    sc->parent = parent;
    std::string from;
    for (const from_item &f : q.from) {
        from += add_source(*sc, f);
        // Translated right after its source is added, so an ON clause sees the sources so far and
        // any outer scopes.
        if (f.on)
            from += " ON " + expression(*f.on, sc.get()).first;
    }
    query out;
    std::string items;
    // Every item is aliased cN, counting from 1, which is how outer queries, views and ORDER BY
    // refer to it. For LOB columns of a stored table, it also records the table and column so that
    // a locator can point at the row.
    auto add_item = [&](const std::string &sql, const std::string &name, const otype &t,
                        const source *lob_src, const std::string &lob_col, bool aliased) {
        out.aliased.push_back(aliased);
        if (!items.empty())
            items += ", ";
        items += sql + " AS c" + std::to_string(out.cols.size() + 1);
        out.cols.push_back({name, t});
        out.lob_table.push_back(lob_src && t.is_lob() ? lob_src->table->sqlname : "");
        out.lob_column.push_back(lob_src && t.is_lob() ? lob_col : "");
        out.lob_rowid_col.push_back(-1);
    };
    for (const select_item &it : q.items) {
        // A star item expands to every column of each source, or only of the source whose alias
        // matches the qualifier. If nothing matches, the statement fails with ORA-00904 naming the
        // qualifier.
        if (!it.e) {
            bool any = false;
            for (const source &src : sc->srcs) {
                if (!it.star_qual.empty() && src.alias != it.star_qual)
                    continue;
                any = true;
                for (size_t i = 0; i < src.cols.size(); ++i)
                    add_item(src.sql_alias + ".\"" + src.sqlcols[i] + "\"", src.cols[i].name,
                             src.cols[i].t, src.table ? &src : nullptr, src.sqlcols[i], false);
            }
            if (!any)
                fail(904, {"\"" + it.star_qual + "\""});
            continue;
        }
        auto [sql, t] = expression(*it.e, sc.get());
        const source *lob_src = nullptr;
        std::string lob_col;
        // Found by comparing the generated SQL with each table source's column reference, so only
        // a bare column qualifies, not an expression over one.
        if (it.e->kind == expr::column && t.is_lob()) {
            // a plain LOB column of a table: its locator points at the row
            for (const source &src : sc->srcs)
                for (size_t i = 0; src.table && i < src.cols.size(); ++i)
                    if (sql == src.sql_alias + ".\"" + src.sqlcols[i] + "\"") {
                        lob_src = &src;
                        lob_col = src.sqlcols[i];
                    }
        }
        add_item(sql, it.alias.empty() ? it.label : it.alias, t, lob_src, lob_col,
                 !it.alias.empty());
    }
    // hidden rowids of the tables whose LOB columns are selected
    bool plain = !q.distinct && q.group_by.empty() && !q.having && top;
    if (plain) {
        std::map<std::string, int> rowid_col;
        for (size_t i = 0; i < out.cols.size(); ++i) {
            if (out.lob_table[i].empty())
                continue;
            for (const source &src : sc->srcs) {
                if (!src.table || src.table->sqlname != out.lob_table[i])
                    continue;
                auto it = rowid_col.find(src.sql_alias);
                if (it == rowid_col.end()) {
                    // Rowid columns come after all visible ones, one per source alias. For
                    // example, with three visible columns and LOBs from s1 and s2, s1.rowid is at
                    // index 3 and s2.rowid at index 4. They are not named cN, so the cN numbering
                    // stays the same.
                    int col = int(out.cols.size() + rowid_col.size());
                    it = rowid_col.emplace(src.sql_alias, col).first;
                    items += ", " + src.sql_alias + ".rowid";
                }
                out.lob_rowid_col[i] = it->second;
                break;
            }
        }
    }
    std::string sql = std::string("SELECT ") + (q.distinct ? "DISTINCT " : "") + items;
    sql += " FROM " + from;
    if (q.where)
        sql += " WHERE " + expression(*q.where, sc.get()).first;
    if (!q.group_by.empty()) {
        sql += " GROUP BY ";
        for (size_t i = 0; i < q.group_by.size(); ++i)
            sql += (i ? ", " : "") + expression(*q.group_by[i], sc.get()).first;
    }
    if (q.having)
        sql += " HAVING " + expression(*q.having, sc.get()).first;
    out.sql = sql;
    // Copies the translator-wide flag, which expression sets whenever a NEXTVAL or CURRVAL has
    // been translated.
    out.uses_sequence = uses_sequence_;
    // Assigned last, after every nested subquery has run its own select_core, so that
    // order_scope_expr sees this query's scope.
    last_scope_ = sc;
    return out;
}

// Only meaningful straight after select_core for the same query, since each select_core replaces
// last_scope_.
std::string translator::order_scope_expr(const expr &e)
{
    return expression(e, last_scope_.get()).first;
}

// Resolves an expression against a single table, under the Oracle and SQL aliases the caller
// chooses. The scope lives only for this call; the returned SQL text does not depend on it.
std::pair<std::string, otype> translator::table_expression(
    const expr &e, const std::shared_ptr<session::table_def> &t, const std::string &oracle_alias,
    const std::string &sql_alias)
{
    auto sc = std::make_shared<scope>();
    source src;
    src.alias = oracle_alias;
    src.sql_alias = sql_alias;
    src.table = t;
    for (const auto &c : t->cols) {
        src.cols.push_back({c.name, c.t});
        src.sqlcols.push_back(c.sqlname);
    }
    sc->srcs.push_back(src);
    return expression(e, sc.get());
}

namespace
{

otype number_type()
{
    otype t;
    t.name = "NUMBER";
    return t;
}

// Defaults to the VARCHAR2 maximum of 4000.
otype text_type(int len = 4000)
{
    otype t;
    t.name = "VARCHAR2";
    t.len = len;
    return t;
}

} // namespace

// Returns SQLite SQL text for the expression together with its Oracle type, which later decides
// the concatenation kind, blank-padding, LOB handling and TO_CHAR formatting.
std::pair<std::string, otype> translator::expression(const expr &e, const scope *sc)
{
    auto sub = [&](const expr_ptr &x) { return expression(*x, sc); };
    otype t;
    switch (e.kind) {
    case expr::str: {
        value v{value::str, e.text};
        return {literal(v, t), t};
    }
    case expr::num: {
        // Binary float and double literals take their type from the suffix: f or F means
        // BINARY_FLOAT. The literal's own type from literal() is discarded.
        if (auto binary = ieee_literal(e.text)) {
            t.name = e.text.back() == 'f' || e.text.back() == 'F' ? "BINARY_FLOAT" : "BINARY_DOUBLE";
            otype ignored;
            return {literal(*binary, ignored), t};
        }
        auto d = decimal::parse(e.text);
        if (!d)
            fail(1722);
        return {sql_quote(d->render()), number_type()};
    }
    case expr::null:
        // NULL is typed as a zero-length VARCHAR2.
        return {"NULL", text_type(0)};
    case expr::bind: {
        // Binds come from the caller's callback. A name that has no value gives ORA-01008.
        auto v = binds_ ? binds_(e.text) : std::nullopt;
        if (!v)
            fail(1008);
        return {literal(*v, t), t};
    }
    case expr::date_lit: {
        auto d = datetime::parse_iso(e.text);
        if (!d)
            fail(1861);
        t.name = e.timestamp ? "TIMESTAMP" : "DATE";
        return {sql_quote(d->past_calendar_gap().text(e.timestamp)), t};
    }
    // Scopes are searched from the inner one outwards. Within a scope, matches from all sources
    // are counted: more than one is ambiguous (ORA-00918), one is returned, and none moves on to
    // the parent.
    case expr::column: {
        const std::string &name = e.parts.back();
        std::string qual = e.parts.size() > 1 ? e.parts[e.parts.size() - 2] : "";
        for (const scope *s = sc; s; s = s->parent) {
            std::pair<std::string, otype> found;
            int hits = 0;
            for (const source &src : s->srcs) {
                if (!qual.empty() && src.alias != qual)
                    continue;
                for (size_t i = 0; i < src.cols.size(); ++i) {
                    if (src.cols[i].name == name) {
                        found = {src.sql_alias + ".\"" + src.sqlcols[i] + "\"", src.cols[i].t};
                        ++hits;
                    }
                }
                // ROWID is a pseudo-column only when no source checked so far has a real column
                // with that name. The break means an unqualified ROWID takes the first table
                // source.
                if (hits == 0 && name == "ROWID" && src.table) {
                    found = {"ocs_rowid(" + std::to_string(src.table->objid) + ", " +
                                 src.sql_alias + ".rowid)",
                             otype{}};
                    found.second.name = "ROWID";
                    found.second.len = 18;
                    hits = 1;
                    break;
                }
            }
            if (hits > 1)
                fail(918);
            if (hits == 1)
                return found;
        }
        // SYSDATE and USER are tried only after no column in any scope matched the name.
        if (qual.empty()) {
            if (name == "SYSDATE") {
                t.name = "DATE";
                return {"ocs_sysdate()", t};
            }
            if (name == "USER")
                return {sql_quote(s_.user()), text_type(128)};
        }
        std::string shown = "\"" + name + "\"";
        if (!qual.empty())
            shown = "\"" + qual + "\"." + shown;
        fail(904, {shown});
    }
    case expr::seqval: {
        // parts[0] is the sequence name and parts[1] is NEXTVAL or CURRVAL. A name that is not a
        // sequence gives ORA-02289.
        if (s_.object_type(e.parts[0]) != "SEQUENCE")
            fail(2289);
        uses_sequence_ = true;
        std::string fn = e.parts[1] == "NEXTVAL" ? "ocs_nextval" : "ocs_currval";
        return {fn + "(" + sql_quote(e.parts[0]) + ")", number_type()};
    }
    case expr::binop: {
        auto l = sub(e.args[0]);
        auto r = sub(e.args[1]);
        const std::string &op = e.text;
        if (op == "AND" || op == "OR")
            return {"(" + l.first + " " + op + " " + r.first + ")", number_type()};
        if (op == "||") {
            auto is = [&](const char *a, const char *b) {
                return l.second.name == a || l.second.name == b || r.second.name == a ||
                       r.second.name == b;
            };
            // A CLOB on either side makes the result unlimited. Otherwise a national type gives
            // NVARCHAR2(2000), and anything else gives VARCHAR2(4000).
            if (is("CLOB", "NCLOB")) {
                t.name = "CLOB";
                return {"ocs_lconcat(" + l.first + ", " + r.first + ")", t};
            }
            if (is("NVARCHAR2", "NCHAR")) {
                t.name = "NVARCHAR2";
                t.len = 2000;
                return {"ocs_nconcat(" + l.first + ", " + r.first + ")", t};
            }
            return {"ocs_concat(" + l.first + ", " + r.first + ")", text_type()};
        }
        if (op == "+" || op == "-" || op == "*")
            return {"(" + l.first + " " + op + " " + r.first + ")", number_type()};
        // Numbers are text, so '7' / '2' would be integer division in SQLite and give 3. The cast
        // makes it 3.5.
        if (op == "/")
            return {"(CAST(" + l.first + " AS REAL) / " + r.first + ")", number_type()};
        // a ROWID compared with its text finds the row by its SQLite rowid
        for (int side = 0; side < 2; ++side) {
            const expr &col = *e.args[side];
            const expr &lit = *e.args[1 - side];
            auto &colsql = side == 0 ? l : r;
            // The ROWID column's SQL has the form "ocs_rowid(7, s1.rowid)". The object id is read
            // after the 10 characters of "ocs_rowid(", and the alias rowid is read between ", "
            // and the closing parenthesis. A ROWID from another object compares as constant false;
            // a matching one becomes "s1.rowid = N", so SQLite can look up the row by its rowid.
            if (op == "=" && col.kind == expr::column && col.parts.back() == "ROWID" &&
                colsql.second.name == "ROWID" && lit.kind == expr::str) {
                long long objid = 0, rowid = 0;
                if (!decode_rowid(lit.text, objid, rowid))
                    fail(1410);
                size_t p = colsql.first.find(", ");
                std::string alias_rowid =
                    colsql.first.substr(p + 2, colsql.first.size() - p - 3);  // "sN.rowid"
                std::string obj = colsql.first.substr(10, p - 10);
                if (std::to_string(objid) != obj)
                    return {"(0)", number_type()};
                return {"(" + alias_rowid + " = " + std::to_string(rowid) + ")", number_type()};
            }
        }
        // CHAR and NCHAR values and text literals compare blank-padded with each other: the
        // literal 'ab' finds the CHAR(5) value 'ab   '; a VARCHAR2 on either side does not
        const auto padded = [&](int side) {
            const std::string &type = (side == 0 ? l : r).second.name;
            return e.args[side]->kind == expr::str || type == "CHAR" || type == "NCHAR";
        };
        // Applies to every comparison operator, not just equality.
        if (padded(0) && padded(1))
            return {"(rtrim(" + l.first + ", ' ') " + op + " rtrim(" + r.first + ", ' '))",
                    number_type()};
        return {"(" + l.first + " " + op + " " + r.first + ")", number_type()};
    }
    case expr::neg:
        return {"(-" + sub(e.args[0]).first + ")", number_type()};
    case expr::not_:
        return {"(NOT " + sub(e.args[0]).first + ")", number_type()};
    case expr::is_null:
        return {"(" + sub(e.args[0]).first + (e.negated ? " IS NOT NULL)" : " IS NULL)"),
                number_type()};
    case expr::like: {
        std::string s = "(" + sub(e.args[0]).first + (e.negated ? " NOT LIKE " : " LIKE ") +
                        sub(e.args[1]).first;
        if (e.args.size() > 2)
            s += " ESCAPE " + sub(e.args[2]).first;
        return {s + ")", number_type()};
    }
    case expr::in_list: {
        std::string s = "(" + sub(e.args[0]).first + (e.negated ? " NOT IN (" : " IN (");
        for (size_t i = 1; i < e.args.size(); ++i)
            s += (i > 1 ? ", " : "") + sub(e.args[i]).first;
        return {s + "))", number_type()};
    }
    case expr::in_sub: {
        // Subqueries in conditions and scalar positions get the current scope as parent, so they
        // can refer to outer columns.
        query q = select(*e.sub, sc, false);
        return {"(" + sub(e.args[0]).first + (e.negated ? " NOT IN (" : " IN (") + q.sql + "))",
                number_type()};
    }
    case expr::between:
        return {"(" + sub(e.args[0]).first + (e.negated ? " NOT BETWEEN " : " BETWEEN ") +
                    sub(e.args[1]).first + " AND " + sub(e.args[2]).first + ")",
                number_type()};
    case expr::exists: {
        query q = select(*e.sub, sc, false);
        return {"(EXISTS (" + q.sql + "))", number_type()};
    }
    case expr::subquery: {
        query q = select(*e.sub, sc, false);
        // A scalar subquery must select exactly one column (ORA-00913). Its value is read through
        // its c1 alias.
        if (q.cols.size() != 1)
            fail(913);
        return {"(SELECT c1 FROM (" + q.sql + "))", q.cols[0].t};
    }
    case expr::case_: {
        std::string s = "(CASE";
        size_t i = 0;
        if (e.has_operand)
            s += " " + sub(e.args[i++]).first;
        // The arguments are laid out as an optional operand, WHEN/THEN pairs, and an optional ELSE
        // last. The type comes from the first THEN; with no pairs, it stays the default otype.
        size_t stop = e.args.size() - (e.has_else ? 1 : 0);
        otype result;
        bool first = true;
        for (; i + 1 < stop; i += 2) {
            s += " WHEN " + sub(e.args[i]).first;
            auto then = sub(e.args[i + 1]);
            s += " THEN " + then.first;
            if (first)
                result = then.second;
            first = false;
        }
        if (e.has_else)
            s += " ELSE " + sub(e.args.back()).first;
        return {s + " END)", result};
    }
    case expr::func:
        break;
    }

    // functions
    const std::string &f = e.text;
    // Every argument is translated first, so an unknown column fails even inside a function that
    // rejects its argument count.
    std::vector<std::pair<std::string, otype>> a;
    for (const auto &x : e.args)
        a.push_back(sub(x));
    auto args = [&](size_t from = 0) {
        std::string s;
        for (size_t i = from; i < a.size(); ++i)
            s += (i > from ? ", " : "") + a[i].first;
        return s;
    };
    // An argument count outside lo to hi gives ORA-00938.
    auto need = [&](size_t lo, size_t hi) {
        if (a.size() < lo || a.size() > hi)
            fail(938);
    };
    if (f == "COUNT") {
        if (e.star)
            return {"COUNT(*)", number_type()};
        need(1, 1);
        return {std::string("COUNT(") + (e.distinct ? "DISTINCT " : "") + a[0].first + ")",
                number_type()};
    }
    if (f == "SUM" || f == "AVG" || f == "MIN" || f == "MAX") {
        need(1, 1);
        std::string s = f + "(" + (e.distinct ? "DISTINCT " : "") + a[0].first + ")";
        if (f == "MIN" || f == "MAX")
            return {s, a[0].second};
        return {s, number_type()};
    }
    if (f == "UPPER" || f == "LOWER") {
        need(1, 1);
        return {f + "(" + a[0].first + ")", a[0].second};
    }
    if (f == "LENGTH" || f == "DBMS_LOB.GETLENGTH") {
        need(1, 1);
        // numbers are decimal text compared by ORANUM: SQLite's integer would compare with a
        // number literal as text does with an integer, always greater
        return {"(CAST(length(" + a[0].first + ") AS TEXT) COLLATE ORANUM)", number_type()};
    }
    if (f == "SUBSTR") {
        need(2, 3);
        // NULLIF turns SQLite's empty string into NULL, as Oracle does. The same applies to
        // REPLACE, the trims and RAWTOHEX.
        return {"NULLIF(substr(" + args() + "), '')", text_type()};
    }
    if (f == "INSTR") {
        need(2, 2);
        return {"instr(" + args() + ")", number_type()};
    }
    if (f == "REPLACE") {
        need(2, 3);
        if (a.size() == 2)
            return {"NULLIF(replace(" + args() + ", ''), '')", text_type()};
        // A NULL replacement string removes the search text, the same as the two-argument form.
        return {"NULLIF(replace(" + a[0].first + ", " + a[1].first + ", ifnull(" + a[2].first +
                    ", '')), '')",
                text_type()};
    }
    if (f == "TRIM" || f == "LTRIM" || f == "RTRIM") {
        need(1, 2);
        return {"NULLIF(" + upper_ascii(f) + "(" + args() + "), '')", text_type()};
    }
    if (f == "NVL") {
        need(2, 2);
        return {"ifnull(" + args() + ")", a[0].second};
    }
    if (f == "COALESCE") {
        need(1, 1000);
        // SQLite's coalesce needs at least two arguments, so a single argument is padded with
        // NULL.
        return {"coalesce(" + args() + (a.size() == 1 ? ", NULL" : "") + ")", a[0].second};
    }
    if (f == "NVL2") {
        need(3, 3);
        return {"(CASE WHEN " + a[0].first + " IS NOT NULL THEN " + a[1].first + " ELSE " +
                    a[2].first + " END)",
                a[1].second};
    }
    // IS makes a NULL search value match NULL, as DECODE does. For example, DECODE(x, 1, 'a', 'b')
    // becomes "CASE WHEN x IS '1' THEN 'a' ELSE 'b' END". The type comes from the first result.
    if (f == "DECODE") {
        need(3, 1000);
        std::string s = "(CASE";
        size_t i = 1;
        for (; i + 1 < a.size(); i += 2)
            s += " WHEN " + a[0].first + " IS " + a[i].first + " THEN " + a[i + 1].first;
        if (i < a.size())
            s += " ELSE " + a[i].first;
        return {s + " END)", a[2].second};
    }
    if (f == "ABS") {
        need(1, 1);
        return {"abs(" + a[0].first + ")", number_type()};
    }
    if (f == "ROUND") {
        need(1, 2);
        return {"round(" + args() + ")", number_type()};
    }
    if (f == "MOD") {
        need(2, 2);
        return {"(" + a[0].first + " % " + a[1].first + ")", number_type()};
    }
    if (f == "TO_CHAR") {
        need(1, 2);
        // a binary number shows the shortest digits of its own precision
        if (a[0].second.is_ieee())
            return {"ocs_to_char_ieee(" + a[0].first +
                        (a[0].second.name == "BINARY_FLOAT" ? ", 1" : ", 0") +
                        (a.size() > 1 ? ", " + a[1].first : std::string()) + ")",
                    text_type()};
        return {"ocs_to_char(" + args() + ")", text_type()};
    }
    if (f == "TO_NUMBER") {
        need(1, 1);
        return {"ocs_to_number(" + a[0].first + ")", number_type()};
    }
    if (f == "TO_DATE" || f == "TO_TIMESTAMP") {
        need(1, 2);
        t.name = f == "TO_DATE" ? "DATE" : "TIMESTAMP";
        return {(f == "TO_DATE" ? "ocs_to_date(" : "ocs_to_timestamp(") + args() + ")", t};
    }
    if (f == "HEXTORAW") {
        need(1, 1);
        t.name = "RAW";
        t.len = 2000;
        return {"ocs_hextoraw(" + a[0].first + ")", t};
    }
    if (f == "RAWTOHEX") {
        need(1, 1);
        return {"NULLIF(hex(" + a[0].first + "), '')", text_type()};
    }
    // Only the reported type changes; the SQL is passed through untouched.
    if (f == "TO_NCHAR" || f == "TO_CLOB") {
        need(1, 1);
        t.name = f == "TO_NCHAR" ? "NVARCHAR2" : "CLOB";
        t.len = f == "TO_NCHAR" ? 2000 : 0;
        return {a[0].first, t};
    }
    if (f == "EMPTY_CLOB" || f == "EMPTY_BLOB") {
        need(0, 0);
        t.name = f == "EMPTY_CLOB" ? "CLOB" : "BLOB";
        return {f == "EMPTY_CLOB" ? "''" : "x''", t};
    }
    // Any function name not handled above gives ORA-00904 with the quoted name.
    fail(904, {"\"" + f + "\""});
}
} // namespace ocs
