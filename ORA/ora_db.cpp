/*
 * Connects the udb_database interface to the logged-on Oracle user's schema through one
 * ora_session: construction reads the table list and the views, tables and queries open as
 * ora_table, create_table builds columns and indexes, delete_tab drops a table and keeps the
 * foreign keys lost with it, and create_relationships adds foreign keys. Destination naming is a
 * run-scoped plan: begin_naming fills the validators and maps from the recorded table origins and
 * the run's names. get_dest_table_name, keep_dest_table_name and get_naming_losses read that plan,
 * and end_naming discards it. table_names raises an assertion outside a begin_naming/end_naming
 * pair.
 */
#include "ora_db.hpp"

#include "ora_except.hpp"
#include "ora_idxinit.hpp"
#include "ora_orig.hpp"
#include "ora_qres.hpp"
#include "ora_stmt.hpp"
#include "ora_schinit.hpp"
#include "ora_tab.hpp"
#include "ora_util.hpp"
#include "ora_vali.hpp"
#include "tk_log.hpp"
#include "tk_utils.hpp"

#include <algorithm>

namespace {

// Quotes each name with ora_quoted_name and separates them with ", ", so {A, B} gives the quoted
// A, a comma and space, then the quoted B; an empty vector gives an empty string.
std::wstring joined_columns(const std::vector<std::wstring>& columns)
{
    std::wstring out;
    for (const std::wstring& c : columns) {
        if (!out.empty())
            out += L", ";
        out += ora_quoted_name(c);
    }
    return out;
}

} // namespace

// A failure to read the tables aborts construction as an ora_step_exception wrapping the Oracle
// error; a failure to read the views is only traced, and views keeps whatever rows came before the
// error.
ora_database::ora_database(ora_session& session, const std::wstring& data_source, int mode)
    : udb_database(data_source, mode, true), m_session(session)
{
    tk_wtrace(2, L"ora_database::ctor(%ls)", data_source.c_str());
    try {
        init_tables();
    } catch (const ora_exception& e) {
        throw ora_step_exception("Cannot read the tables of the Oracle schema", e);
    }
    tk_trace(2, "Tables count: %d", int(tables.size()));
    try {
        init_views();
    } catch (const ora_exception& e) {
        tk_trace(3, "Error while extracting views:\n%s\n", e.what());
    }
}

ora_database::~ora_database() = default;

// Fills tables with the first column of every row the listing query returns, through a fixed
// buffer that each fetch overwrites.
void ora_database::init_tables()
{
    tk_trace(2, "ora_database::init_tables");
    ora_session& session = m_session;
    // Servers that ora_server_version reports below 0x80000 get the plain listing; the others get
    // the filtered one, which also selects IOT_TYPE, though only column 1 is defined.
    const std::wstring sql =
        ora_server_version(session) < 0x80000
            ? L"select TABLE_NAME from user_tables"
            : L"select TABLE_NAME, IOT_TYPE from user_tables where TEMPORARY='N' and "
              L"NESTED='NO' and IOT_TYPE IS NULL OR IOT_TYPE='IOT'";
    ora_stmt stmt(session);
    stmt.prepare(sql);
    // Zeroed so a short value stays terminated; sizeof gives the size in bytes (512), which
    // OCIDefineByPos expects, while ora_from_utf16 takes the count of 256 units.
    char16_t buffer[256] = {};
    OCIDefine* def = nullptr;
    session.check_status(oci().OCIDefineByPos(stmt, &def, session.handles().err, 1, buffer,
                                              sizeof buffer, SQLT_STR, nullptr, nullptr, nullptr,
                                              OCI_DEFAULT),
                         "OCIDefineByPos");
    // Executing with one iteration fetches the first row into buffer; the loop then stops at the
    // first status that is neither success nor success-with-info, such as the end of the data.
    sword status = stmt.execute(1);
    // an error while listing raises: a short list would hide existing tables
    while (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO) {
        const std::wstring table = ora_from_utf16(buffer, 256);
        tk_wtrace(1, L"Find table '%ls'", table.c_str());
        tables.push_back(table);
        status = stmt.fetch();
    }
}

// Reads the views of the schema owned by the session's user, whose name is escaped by ora_sql_text
// for the quoted literal; a repeated view name keeps the last text read.
void ora_database::init_views()
{
    tk_trace(2, "ora_database::init_views");
    ora_query_results rows(m_session, 2,
                           L"select VIEW_NAME, TEXT from SYS.ALL_VIEWS WHERE OWNER='" +
                               ora_sql_text(m_session.get_user()) + L"'");
    while (udb_record* rec = rows.next_record()) {
        const std::wstring view = ora_query_results::field_text(*rec, 0);
        const std::wstring body = ora_query_results::field_text(*rec, 1);
        tk_wtrace(1, L"GOT VIEW: %ls|%ls", view.c_str(), body.c_str());
        views[view] = body;
    }
}

// Only names already in tables open, so a table made outside this object after construction is not
// found; the relationships pointer lets the opened table add the keys it finds to this database's
// list.
std::unique_ptr<udb_recordset> ora_database::get_table(const std::wstring& name, int mode)
{
    tk_wtrace(2, L"ora_database::get_table(%ls)", name.c_str());
    if (!is_table_exist(name))
        throw tk_mail_assertion("ora_db", 163);
    return std::make_unique<ora_table>(m_session, this, upper_case, name, &relationships, mode);
}

// Unlike get_table there is no existence check: the given text defines the rows of the recordset.
std::unique_ptr<udb_recordset> ora_database::get_query(const std::wstring& name,
                                                       const std::wstring& text, int mode)
{
    tk_wtrace(2, L"ora_database::get_table(%ls)", name.c_str());
    return std::make_unique<ora_table>(m_session, this, upper_case, name, text, &relationships,
                                       mode);
}

// The statement is only parsed, never run; a parse error leaves as an exception, so the method
// never returns false.
bool ora_database::test_query(const std::wstring& sql)
{
    tk_wtrace(2, L"ora_database::test_query(%ls)", sql.c_str());
    ora_stmt stmt(m_session);
    stmt.prepare(sql);
    stmt.execute(1, OCI_PARSE_ONLY);
    return true;
}

int ora_database::query(const std::wstring& sql)
{
    return ora_run_statement(m_session, sql);
}

bool ora_database::delete_tab(const std::wstring& name)
{
    tk_wtrace(2, L"ora_database::delete_tab(%ls)", name.c_str());
    if (!is_table_exist(name))
        throw tk_mail_assertion("ora_db", 180);
    // Cleared before anything can fail, so a failed drop does not report the keys of an earlier
    // drop.
    m_dropped_foreign_keys.clear();
    // CASCADE CONSTRAINTS takes them with the table: read first, so that the user learns
    // which ones to restore
    std::vector<std::pair<std::wstring, std::wstring>> referring = referring_foreign_keys(name);
    // its index and key names are free again for the table that replaces it
    if (m_index_names)
        m_index_names->forget_table(name);
    ora_stmt stmt(m_session);
    stmt.prepare(L"DROP TABLE " + ora_quoted_name(name) + L" CASCADE CONSTRAINTS");
    stmt.execute(1);
    // Assigned only after DROP succeeded, so the losses describe a drop that really happened.
    m_dropped_foreign_keys = std::move(referring);
    // The base class then removes the name from its own bookkeeping.
    return udb_database::delete_tab(name);
}

// Lists the referential constraints of other tables whose referenced constraint belongs to the
// given table; its own self-references are left out, as they go with it anyway, and the order by
// table then constraint keeps the losses list stable.
std::vector<std::pair<std::wstring, std::wstring>>
ora_database::referring_foreign_keys(const std::wstring& table)
{
    const std::wstring name = L"'" + ora_sql_text(table) + L"'";
    ora_query_results rows(
        m_session, 2,
        L"SELECT c.constraint_name, c.table_name FROM user_constraints c, user_constraints p "
        L"WHERE c.constraint_type='R' AND c.r_owner=p.owner AND "
        L"c.r_constraint_name=p.constraint_name AND p.table_name=" + name +
            L" AND c.table_name<>" + name + L" ORDER BY c.table_name, c.constraint_name");
    std::vector<std::pair<std::wstring, std::wstring>> keys;
    while (udb_record* rec = rows.next_record())
        keys.emplace_back(ora_query_results::field_text(*rec, 0),
                          ora_query_results::field_text(*rec, 1));
    return keys;
}

// One message per foreign key that the last successful delete_tab dropped; empty when none
// referred to the table.
std::vector<std::string> ora_database::get_drop_losses() const
{
    std::vector<std::string> losses;
    for (const auto& [constraint, table] : m_dropped_foreign_keys)
        losses.push_back("Foreign key " + tk_to_ansi(constraint) + " of table "
                         + tk_to_ansi(table)
                         + " was dropped with the table it refers to and is not created again:"
                           " restore it after the run");
    return losses;
}

std::unique_ptr<udb_recordset> ora_database::create_table(const std::wstring& name,
                                                          const udb_schema& fields,
                                                          const udb_indexes& indexes)
{
    tk_wtrace(2, L"ora_database::create_table(%ls)", name.c_str());
    std::vector<ora_left_out_index> left_out;
    std::vector<std::string> weaker_keys;
    // An existing table is opened as it is: no schema or index build, empty left-out and
    // weaker-key lists, and set_created(false).
    const bool create = !is_table_exist(name);
    if (create) {
        ora_schema_initializer builder(name, fields, upper_case);
        builder.build_schema(m_session);
        // The origin record is written right after the columns exist, using m_created_origins from
        // keep_dest_table_name, so a rerun can find the table again.
        ora_record_origins(m_session, name, origin_of_new_table(name), builder.get_fields(),
                           fields);
        if (!indexes.empty()) {
            ora_indexes_initializer index_builder(m_session, name, builder.get_fields(),
                                                  indexes, builder.get_names_map());
            index_builder.build_indexes();
            left_out = index_builder.get_left_out();
            weaker_keys = index_builder.get_weaker_keys();
        }
        // Appended to tables before get_table, whose existence check would otherwise raise the
        // assertion.
        tables.push_back(name);
        names_map.add_fn_map(name, builder.get_names_map());
    }
    std::unique_ptr<udb_recordset> table = get_table(name, 2);
    // get_table always makes an ora_table, which this cast depends on.
    auto& written = static_cast<ora_table&>(*table);
    written.set_left_out_indexes(std::move(left_out));
    written.set_weaker_keys(std::move(weaker_keys));
    written.set_created(create);
    return table;
}

// The source stays at its default for a table no source table claimed in keep_dest_table_name,
// such as a query's table.
ora_table_origin ora_database::origin_of_new_table(const std::wstring& table) const
{
    ora_table_origin origin;
    const auto source = m_created_origins.find(table);
    if (source != m_created_origins.end())
        origin.source = source->second;
    origin.upper_case = upper_case;
    origin.schema_in_name = schema_in_names;
    origin.created_as = table;
    return origin;
}

void ora_database::begin_naming(const std::vector<std::wstring>& source_tables,
                                const std::vector<std::wstring>& other_names)
{
    // Clears any plan of an earlier run first, so two runs never share validators or maps.
    end_naming();
    m_index_names = std::make_unique<ora_in_validator>(m_session);
    // only the names of this run take a number: an oracle table of the same name is the
    // table a repeated run overwrites, merges into or skips
    m_table_names = std::make_unique<ora_tn_validator>(source_tables, std::vector<std::wstring>());
    // a table an earlier run made for a source table is that table's alone: the source
    // table gets it back, however the names of the others moved since, and no other one
    // gets its name
    const auto own_name = [&](const std::wstring& source) {
        std::wstring own = source;
        if (upper_case)
            tk_wstring::to_upper(own);
        return own;
    };
    std::map<std::wstring, std::vector<std::wstring>> homes;   // source -> its tables
    // Each recorded origin whose table still exists is held: its name is taken for the run whether
    // or not it becomes a home.
    for (const auto& [table, origin] : ora_read_table_origins(m_session)) {
        if (!is_table_exist(table))
            continue;
        m_origins.emplace(table, origin.source);
        m_table_names->held_names.insert(table);
        // renamed since a run made it (a backup the user keeps): no source table's table
        // any more, and no other one's either
        if (origin.created_as.empty() ? !ora_named_by_a_run(table, origin)
                                      : origin.created_as != table) {
            tk_wtrace(2, L"Table '%ls' was made as '%ls' and renamed since: it is left alone",
                      table.c_str(), origin.created_as.c_str());
            m_renamed.emplace(table, origin.created_as);
            continue;
        }
        // a run of the other case rule made it: this run's only when it has the same name.
        // one of the other form of names is never this run's: its words name another table
        if (origin.schema_in_name == schema_in_names
            && (origin.upper_case == upper_case || table == own_name(origin.source)))
            homes[origin.source].push_back(table);
    }
    // every name made at once, in name order: a table's name does not depend on which
    // tables a run converts, nor in which order, nor on the run's queries
    const auto ordered = [](std::vector<std::wstring> names) {
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    };
    const std::vector<std::wstring> tables = ordered(source_tables);
    std::vector<std::wstring> others;
    // A name given both as a source table and as another name is planned once, as a table.
    for (const std::wstring& name : ordered(other_names))
        if (!std::binary_search(tables.begin(), tables.end(), name))
            others.push_back(name);
    // Computes a name, registers a generated one as existing so later names avoid it, and adds
    // every planned name to the restricted words.
    const auto plan = [&](const std::wstring& source) {
        const std::wstring dest = make_dest_table_name(source);
        const bool generated = !m_table_names->is_acceptable(source);
        m_dest_table_names.emplace(source, planned_name{dest, generated});
        if (generated)
            m_table_names->add_existing_name(dest);
        m_table_names->restricted_words.push_back(dest);
    };
    // the tables that found theirs first, then the others in name order
    for (const std::wstring& source : tables) {
        m_source_tables.insert(source);
        const auto home = homes.find(source);
        if (home == homes.end())
            continue;
        // of two the one of its own name
        const std::wstring own = own_name(source);
        const std::vector<std::wstring>& held = home->second;
        const bool of_own = std::find(held.begin(), held.end(), own) != held.end();
        const std::wstring dest = of_own ? own : held.front();
        m_dest_table_names.emplace(source, planned_name{dest, dest != own});
        m_table_names->keep_name(dest, dest != own);
    }
    // Second pass: every table without a home is planned in name order after all homes are
    // reserved, so none can take another's home.
    for (const std::wstring& source : tables) {
        if (m_dest_table_names.count(source))
            continue;
        // a name the source table would have as it is, held by another one's table
        const std::wstring own = own_name(source);
        // Its own name is a recorded table, and acceptable, so the rows go elsewhere; the clash is
        // kept for get_naming_losses.
        if (m_origins.count(own) && ora_validator().is_acceptable(own))
            m_origin_clashes.emplace(source, own);
        plan(source);
    }
    // the queries' names hold their places among themselves only
    for (const std::wstring& source : others)
        m_table_names->add_existing_name(source);
    // Every table has a planned entry after both passes, so at() cannot throw. With upper_case
    // false, a query "orders" meets a table planned as "ORDERS" ignoring case, and the clash names
    // that table.
    for (const std::wstring& source : others) {
        // the name it would have without the tables
        std::wstring own = source;
        if (upper_case)
            tk_wstring::to_upper(own);
        for (const std::wstring& table : tables)
            if (tk_compare_no_case(own, m_dest_table_names.at(table).dest) == 0)
                m_name_clashes.emplace(source, table);
        // An origin clash is recorded only when no table-name clash already explains the moved
        // name.
        if (!m_name_clashes.count(source) && m_origins.count(own))
            m_origin_clashes.emplace(source, own);
        plan(source);
    }
}

// Precondition: begin_naming ran and end_naming has not since.
ora_tn_validator& ora_database::table_names()
{
    if (!m_table_names)
        throw tk_mail_assertion("ora_db", 300);
    return *m_table_names;
}

// A planned name comes from begin_naming; any other source gets a fresh name that is not
// registered, so two calls can give the same name until keep_dest_table_name stores one.
std::wstring ora_database::get_dest_table_name(const std::wstring& source)
{
    auto planned = m_dest_table_names.find(source);
    return planned != m_dest_table_names.end() ? planned->second.dest
                                               : make_dest_table_name(source);
}

// Upper-cases first when asked, then asks the validator for a safe name only when that form is not
// acceptable.
std::wstring ora_database::make_dest_table_name(const std::wstring& source)
{
    ora_tn_validator& validator = table_names();
    std::wstring dest = source;
    if (upper_case)
        tk_wstring::to_upper(dest);
    if (!validator.is_acceptable(dest))
        dest = validator.get_safe_name(dest);
    return dest;
}

void ora_database::keep_dest_table_name(const std::wstring& source, const std::wstring& dest)
{
    ora_tn_validator& validator = table_names();
    // the names begin_naming made are registered already: once more does no harm
    auto planned = m_dest_table_names.find(source);
    // For an unplanned source, generated depends on whether the source name itself is acceptable,
    // not on the given dest.
    const bool generated = planned != m_dest_table_names.end() ? planned->second.generated
                                                               : !validator.is_acceptable(source);
    if (generated) {
        tk_wtrace(2, L"Store generated table name '%ls'", dest.c_str());
        validator.add_existing_name(dest);
        names_map.add_tn_mapping(source, dest);
        // A bracketed source such as "[Order Details]" is also mapped as "Order Details", so
        // either spelling finds the generated name.
        std::wstring bare = source;
        tk_wstring::replace_all(bare, L"[", L"");
        tk_wstring::replace_all(bare, L"]", L"");
        if (bare != source)
            names_map.add_tn_mapping(bare, dest);
    }
    validator.restricted_words.push_back(dest);
    // a table this run creates for a source table records it
    if (m_source_tables.count(source))
        m_created_origins[dest] = source;
}

// Reports at most one message, checked in order: a renamed recorded table holding the own name, a
// recorded table holding it, then a query meeting a table's name; otherwise empty. An unplanned
// source reports itself as the destination.
std::vector<std::string> ora_database::get_naming_losses(const std::wstring& source,
                                                         bool query) const
{
    const auto planned = m_dest_table_names.find(source);
    const std::wstring dest = planned != m_dest_table_names.end() ? planned->second.dest : source;
    const auto held = m_origin_clashes.find(source);
    const std::string what = query ? "query" : "table";
    const auto renamed = held != m_origin_clashes.end() ? m_renamed.find(held->second)
                                                        : m_renamed.end();
    // a record of an earlier version does not say which name the table was made as
    if (renamed != m_renamed.end())
        return {"The Oracle table " + tk_to_ansi(held->second)
                + (renamed->second.empty() ? std::string(" was made")
                                           : " was made as " + tk_to_ansi(renamed->second))
                + " for the source table " + tk_to_ansi(m_origins.at(held->second))
                + " and renamed since, which leaves it to its user: the rows of this " + what
                + " go to " + tk_to_ansi(dest)};
    if (held != m_origin_clashes.end())
        return {"The Oracle table " + tk_to_ansi(held->second)
                + " holds the rows of the source table " + tk_to_ansi(m_origins.at(held->second))
                + ", which keeps it: the rows of this " + what + " go to "
                + tk_to_ansi(dest)};
    const auto clash = m_name_clashes.find(source);
    if (clash == m_name_clashes.end())
        return {};
    return {"The Oracle name " + tk_to_ansi(m_dest_table_names.at(clash->second).dest)
            + " is the name of the table " + tk_to_ansi(clash->second)
            + ", which keeps it: the rows of this query go to " + tk_to_ansi(dest)};
}

// Only the run's plan is dropped: names_map and tables keep what the run created.
void ora_database::end_naming()
{
    m_origins.clear();
    m_origin_clashes.clear();
    m_renamed.clear();
    m_source_tables.clear();
    m_created_origins.clear();
    m_name_clashes.clear();
    m_dest_table_names.clear();
    m_table_names.reset();
    m_index_names.reset();
}

// With upper_case the upper-cased name is looked up ignoring case; otherwise the exact mapping is
// used when that table exists, else a lookup ignoring case follows.
std::wstring ora_database::get_tn_mapped_name_ex(const std::wstring& source_table)
{
    tk_wtrace(1, L"ora_database::get_tn_mapped_name_ex(%ls)", source_table.c_str());
    if (upper_case) {
        std::wstring upper = source_table;
        return names_map.get_tn_mapped_name(tk_wstring::to_upper(upper), false);
    }
    const std::wstring exact = names_map.get_tn_mapped_name(source_table, true);
    if (is_table_exist(exact))
        return exact;
    tk_wtrace(1, L"Cannot find table %ls", exact.c_str());
    tk_trace(1, "Try to search case insensitive...");
    return names_map.get_tn_mapped_name(source_table, false);
}

// Same case rule as for tables, but with upper_case false the lookup is exact only, with no
// fallback.
std::wstring ora_database::get_fn_mapped_name_ex(const std::wstring& table,
                                                 const std::wstring& field)
{
    tk_wtrace(1, L"ora_database::get_fn_mapped_name_ex(%ls)", field.c_str());
    if (upper_case) {
        std::wstring t = table, f = field;
        return names_map.get_fn_mapped_name(tk_wstring::to_upper(t), tk_wstring::to_upper(f),
                                            false);
    }
    return names_map.get_fn_mapped_name(table, field, true);
}

std::wstring ora_database::get_fk_index_name(const std::wstring& table)
{
    // Uses the shared ora_in_validator instance rather than the run's m_index_names; registering
    // the name marks it as existing for later checks of that validator.
    ora_validator& validator = ora_in_validator::instance().validator();
    std::wstring name = table + L"_UI";
    if (!validator.is_acceptable(name))
        name = validator.get_safe_name(name);
    validator.add_existing_name(name);
    validator.restricted_words.push_back(name);
    return name;
}

void ora_database::create_fk_index_if(const std::wstring& table,
                                      const std::vector<std::wstring>& fields)
{
    tk_wtrace(2, L"ora_database::create_fk_index_if(%ls)", table.c_str());
    {
        // Scoped so the opened recordset is released before the ALTER runs.
        const std::unique_ptr<udb_recordset> rs = get_table(table, 1);
        // Only the first index whose leading fields match decides: a unique one means the key
        // exists, a non-unique one stops the search and the constraint is added.
        for (const udb_index& index : rs->indexes) {
            if (!index.starts_with_fields(fields))
                continue;
            if (index.unique) {
                tk_wtrace(2, L"FK index for table '%ls' exists", table.c_str());
                return;
            }
            break;
        }
    }
    const std::wstring constraint = get_fk_index_name(table);
    std::vector<std::wstring> columns;
    for (const std::wstring& f : fields)
        columns.push_back(names_map.get_fn_mapped_name(table, f, true));
    // A failure to add the constraint is only traced; the foreign key that follows may then fail
    // instead.
    try {
        query(L"ALTER TABLE " + ora_quoted_name(table) + L" ADD CONSTRAINT " +
              ora_quoted_name(constraint) + L" UNIQUE(" + joined_columns(columns) + L")");
    } catch (const ora_exception& e) {
        tk_trace(2, "Error while creating index for FK:\n%s\n", e.what());
    }
    tk_wtrace(2, L"FK index for table '%ls' has been created", table.c_str());
}

void ora_database::create_relationships(const udb_relationships& list)
{
    tk_trace(2, "ora_database::create_relationships");
    tk_trace(3, "Converting foreign keys");
    // Mode 8 converts no foreign keys at all.
    if (mode == 8) {
        tk_trace(3, "Foreign Keys are not converted in append mode");
        return;
    }
    // a copy: opening a table adds the keys it finds to this database's own list, which
    // may be the list given
    const udb_relationships keys = list;
    for (const udb_relationship& rel : keys) {
        tk_wtrace(3, L"Processing '%ls'", rel.constraint_name.c_str());
        // Source names go through the name maps; a key whose referenced or referring table does
        // not exist is skipped.
        const std::wstring referenced = get_tn_mapped_name_ex(rel.referenced_table);
        if (!is_table_exist(referenced)) {
            tk_wtrace(2, L"Table '%ls' does not exist", referenced.c_str());
            continue;
        }
        const std::wstring table = get_tn_mapped_name_ex(rel.table);
        if (!is_table_exist(table)) {
            tk_wtrace(2, L"Table '%ls' does not exist", table.c_str());
            continue;
        }
        // Oracle needs a unique or primary key on the referenced columns, so one is added first
        // when missing.
        create_fk_index_if(referenced, rel.referenced_fields);

        std::vector<std::wstring> columns, referenced_columns;
        for (const std::wstring& f : rel.fields)
            columns.push_back(get_fn_mapped_name_ex(table, f));
        for (const std::wstring& f : rel.referenced_fields)
            referenced_columns.push_back(get_fn_mapped_name_ex(referenced, f));
        std::wstring sql = L"ALTER TABLE " + ora_quoted_name(table) + L" ADD FOREIGN KEY (" +
                           joined_columns(columns) + L") REFERENCES " +
                           ora_quoted_name(referenced) + L"(" +
                           joined_columns(referenced_columns) + L")";
        // Only ON DELETE SET NULL and ON DELETE CASCADE, compared trimmed and ignoring case, are
        // appended, as given; any other rule is dropped and Oracle's default applies.
        if (!rel.delete_rule.empty()) {
            const std::wstring rule = tk_trim(rel.delete_rule);
            if (tk_compare_no_case(rule, L"ON DELETE SET NULL") == 0 ||
                tk_compare_no_case(rule, L"ON DELETE CASCADE") == 0)
                sql += L" " + rel.delete_rule;
        }
        try {
            query(sql);
        } catch (const ora_exception& e) {
            // Without a handler the first failing key ends the loop; with one, the context is the
            // constraint name, or the table name when the key has none, and the next key follows.
            if (!on_fk_error)
                throw;
            on_fk_error(rel.constraint_name.empty()
                            ? tk_to_utf8(rel.table)
                            : "Foreign key '" + tk_to_utf8(rel.constraint_name) + "'",
                        e);
        }
    }
}
