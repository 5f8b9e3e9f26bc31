/*
 * Writes and reads the comments that record where an Oracle table and its columns came from.
 * ora_table_origin_comment writes the form "Quilmot source table (marks): source", and
 * ora_table_origin_of parses it back, so the two must change together. ora_read_table_origins
 * parses the table comments of the user's schema. ora_record_origins writes them with COMMENT ON
 * after a table is made. ora_named_by_a_run tells whether a table's current name could have come
 * from its recorded source.
 */
#include "ora_orig.hpp"

#include "ora_except.hpp"
#include "ora_qres.hpp"
#include "ora_stmt.hpp"
#include "ora_util.hpp"
#include "ora_vali.hpp"
#include "tk_except.hpp"
#include "tk_log.hpp"
#include "tk_utils.hpp"
#include "udb_sche.hpp"

#include <algorithm>

namespace {

// plain words, so that a user who reads the comment knows what it is for
const std::wstring table_prefix = L"Quilmot source table";
const std::wstring column_prefix = L"Quilmot source column: ";
// the marks between parentheses after the table prefix
const std::wstring upper_mark = L"upper case";
const std::wstring no_schema_mark = L"no schema";
const std::wstring oracle_name_mark = L"Oracle name ";

std::wstring origin(const std::wstring& comment, const std::wstring& prefix)
{
    // The comment must be strictly longer than the prefix, so the prefix alone gives empty, and
    // empty also stands for "not a record".
    if (comment.size() <= prefix.size() || comment.compare(0, prefix.size(), prefix) != 0)
        return std::wstring();
    return comment.substr(prefix.size());
}

void comment_on(ora_session& session, const std::wstring& object, const std::wstring& text)
{
    // Only the text is escaped; the caller passes the object with its names quoted already.
    ora_run_statement(session, L"COMMENT ON " + object + L" IS '" + ora_sql_text(text) + L"'");
}

} // namespace

ora_table_origin ora_table_origin_of(const std::wstring& comment)
{
    if (comment.compare(0, table_prefix.size(), table_prefix) != 0)
        return {};
    std::wstring rest = comment.substr(table_prefix.size());
    std::vector<std::wstring> marks;
    if (rest.compare(0, 2, L" (") == 0) {
        // an oracle name the run made holds no blank, comma or parenthesis
        const size_t end = rest.find(L"): ");
        if (end == std::wstring::npos)
            return {};
        const std::wstring list = rest.substr(2, end - 2);
        for (size_t at = 0;;) {
            const size_t comma = list.find(L", ", at);
            // A length of npos takes the rest of the list as the last mark.
            marks.push_back(list.substr(at, comma == std::wstring::npos ? comma : comma - at));
            if (comma == std::wstring::npos)
                break;
            at = comma + 2;
        }
        // end + 1 keeps the ": " in rest, so one origin call reads the source with or without
        // marks.
        rest = rest.substr(end + 1);
    }
    ora_table_origin found;
    found.source = origin(rest, L": ");
    if (found.source.empty())
        return {};
    bool no_schema = false;
    // An unknown mark rejects the whole comment rather than skipping it.
    for (const std::wstring& mark : marks) {
        if (mark == upper_mark)
            found.upper_case = true;
        else if (mark == no_schema_mark)
            no_schema = true;
        else if (mark.size() > oracle_name_mark.size()
                 && mark.compare(0, oracle_name_mark.size(), oracle_name_mark) == 0)
            found.created_as = mark.substr(oracle_name_mark.size());
        else
            return {};
    }
    // earlier versions marked neither form: a name with the schema always has a point
    found.schema_in_name = found.created_as.empty()
                               ? found.source.find(L'.') != std::wstring::npos
                               : !no_schema;
    return found;
}

bool ora_named_by_a_run(const std::wstring& table, const ora_table_origin& origin)
{
    // The exact source name, in upper case when the run used upper case, is tried before any made
    // name.
    std::wstring own = origin.source;
    if (origin.upper_case)
        tk_wstring::to_upper(own);
    if (table == own)
        return true;
    // a numbered name is the made name cut to leave room for its five digits
    const auto unnumbered = [](const std::wstring& name) {
        // The name counts as numbered when it is longer than five characters and its last five are
        // digits: "ORDERS00012" gives ("ORDERS", true).
        const bool numbered = name.size() > 5
                              && std::all_of(name.end() - 5, name.end(),
                                             [](wchar_t c) { return c >= L'0' && c <= L'9'; });
        return std::make_pair(numbered ? name.substr(0, name.size() - 5) : name, numbered);
    };
    const std::wstring made = ora_validator().get_safe_name(own);
    const auto [base, numbered] = unnumbered(table);
    // An unnumbered name must equal the validator's made name exactly.
    if (!numbered)
        return table == made;
    const std::wstring made_base = unnumbered(made).first;
    // A numbered name's base was cut to make room for its digits, so only a prefix is compared.
    // Example: base "LONG_TAB" against the made name "LONG_TABLE_NAME" matches.
    return !base.empty() && made_base.compare(0, base.size(), base) == 0;
}

std::wstring ora_column_origin(const std::wstring& comment)
{
    return origin(comment, column_prefix);
}

std::wstring ora_table_origin_comment(const ora_table_origin& origin)
{
    std::wstring marks;
    const auto mark = [&](const std::wstring& text) {
        // The first mark opens " (" and each later one adds ", "; the parser accepts the marks in
        // any order.
        marks += (marks.empty() ? L" (" : L", ") + text;
    };
    if (origin.upper_case)
        mark(upper_mark);
    // Only the non-default form is marked. The parser honours "no schema" only next to an Oracle
    // name mark; without one, it derives the form from a point in the source.
    if (!origin.schema_in_name)
        mark(no_schema_mark);
    if (!origin.created_as.empty())
        mark(oracle_name_mark + origin.created_as);
    if (!marks.empty())
        marks += L")";
    return table_prefix + marks + L": " + origin.source;
}

std::wstring ora_column_origin_comment(const std::wstring& source)
{
    return column_prefix + source;
}

std::map<std::wstring, ora_table_origin> ora_read_table_origins(ora_session& session)
try {
    tk_trace(2, "ora_read_table_origins");
    std::map<std::wstring, ora_table_origin> origins;
    // The LIKE filter only preselects; ora_table_origin_of still rejects comments that are not
    // well-formed records.
    ora_query_results rows(session, 2,
                           L"SELECT TABLE_NAME, COMMENTS FROM USER_TAB_COMMENTS WHERE "
                           L"TABLE_TYPE='TABLE' AND COMMENTS LIKE 'Quilmot source table%'");
    while (udb_record* rec = rows.next_record()) {
        ora_table_origin found = ora_table_origin_of(ora_query_results::field_text(*rec, 1));
        if (found.source.empty())
            continue;
        const std::wstring table = ora_query_results::field_text(*rec, 0);
        tk_wtrace(2, L"Table '%ls' holds the source table '%ls'", table.c_str(),
                  found.source.c_str());
        origins.emplace(table, std::move(found));
    }
    return origins;
} catch (const ora_exception& e) {
    // Only client errors are renamed with this step; any other exception passes through as thrown.
    throw ora_step_exception("Cannot read the comments of the Oracle tables", e);
}

void ora_record_origins(ora_session& session, const std::wstring& table,
                        const ora_table_origin& origin, const udb_schema& columns,
                        const udb_schema& source)
{
    tk_wtrace(2, L"ora_record_origins(%ls)", table.c_str());
    // Comments pair each column with a source field by position, so both schemas must have the
    // same count.
    if (columns.fields.size() != source.fields.size())
        throw tk_mail_assertion("ora_orig.cpp", __LINE__);
    const std::wstring quoted = ora_quoted_name(table);
    // With an empty source, only the column comments are written.
    if (!origin.source.empty())
        comment_on(session, L"TABLE " + quoted, ora_table_origin_comment(origin));
    for (size_t i = 0; i < columns.fields.size(); ++i)
        comment_on(session, L"COLUMN " + quoted + L"." + ora_quoted_name(columns.fields[i]->name),
                   ora_column_origin_comment(source.fields[i]->name));
}
