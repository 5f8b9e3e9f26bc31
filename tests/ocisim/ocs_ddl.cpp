// the DDL of the stand-in: every change is made to SQLite and to the stand-in's own catalogue
// in one transaction, so a refused statement leaves nothing behind

#include "ocs_db.hpp"

#include "ocs_query.hpp"
#include "ocs_util.hpp"

#include <algorithm>
#include <set>

namespace ocs
{

namespace
{

// runs one parameterised statement that returns nothing
void run(sqlite3 *db, const std::string &sql, const std::vector<std::string> &args,
         const std::vector<bool> &nulls = {})
{
    // Prepares each call afresh instead of using the session's statement cache. A prepare failure
    // becomes ORA-00600 carrying SQLite's message, so a bad catalogue statement reaches the caller
    // as an Oracle internal error.
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw ora_error(600, std::string("ORA-00600: internal error code, arguments: [") +
                                 sqlite3_errmsg(db) + "]");
    // Arguments bind to positions 1..n in order. A true nulls[i] binds SQL NULL instead of the
    // text, and when nulls is shorter than args the remaining positions bind as text.
    // SQLITE_TRANSIENT makes SQLite copy each string, so the caller's temporaries may die once
    // binding is done.
    for (size_t i = 0; i < args.size(); ++i) {
        if (i < nulls.size() && nulls[i])
            sqlite3_bind_null(st, int(i + 1));
        else
            sqlite3_bind_text(st, int(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
    }
    int rc = sqlite3_step(st);
    // The message is read before sqlite3_finalize so that it describes the step that just ran.
    std::string err = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    // Only DONE or ROW counts as success, so a statement that returns rows is accepted after its
    // first row. Any other result, such as SQLITE_CONSTRAINT from a catalogue insert, becomes
    // ORA-00600.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw ora_error(600, "ORA-00600: internal error code, arguments: [" + err + "]");
}

// Returns each result row as a vector of strings, with every argument bound as text. Callers use
// it for existence tests (empty or not) and for reading names out of the catalogue.
std::vector<std::vector<std::string>> rows_of(sqlite3 *db, const std::string &sql,
                                              const std::vector<std::string> &args)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw ora_error(600, std::string("ORA-00600: internal error code, arguments: [") +
                                 sqlite3_errmsg(db) + "]");
    for (size_t i = 0; i < args.size(); ++i)
        sqlite3_bind_text(st, int(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::vector<std::string>> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> r;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char *t = sqlite3_column_text(st, i);
            // A NULL column comes back as an empty string, so callers cannot tell NULL from ''.
            // drop_constraint relies on this when index_name is NULL.
            r.push_back(t ? reinterpret_cast<const char *>(t) : "");
        }
        out.push_back(r);
    }
    sqlite3_finalize(st);
    return out;
}

// Builds the text for the catalogue's type column. TIMESTAMP carries its fractional digits and
// zone clause: len 6 with zone 1 gives "TIMESTAMP(6) WITH TIME ZONE". Every other type shows only
// its name, so VARCHAR2(20) is stored as "VARCHAR2" and its length goes in other columns.
std::string display_type(const otype &t)
{
    if (t.name == "TIMESTAMP")
        return "TIMESTAMP(" + std::to_string(t.len) + ")"
               + (t.zone == 1 ? " WITH TIME ZONE" : t.zone == 2 ? " WITH LOCAL TIME ZONE" : "");
    return t.name;
}

// DATA_SCALE: a NUMBER's scale, a TIMESTAMP's digits of fractional seconds
std::string catalogue_scale(const otype &t)
{
    // For TIMESTAMP, len holds the fractional-second digits, so those become the scale. A NUMBER
    // whose scale is -1000 (none) yields empty text, which the callers bind as NULL.
    if (t.name == "TIMESTAMP")
        return std::to_string(t.len);
    return t.scale != -1000 ? std::to_string(t.scale) : "";
}

// Used to compare column lists without regard to order, so a key on (A,B) matches one on (B,A).
// Repeated names collapse into one.
std::set<std::string> as_set(const std::vector<std::string> &v)
{
    return std::set<std::string>(v.begin(), v.end());
}

// The SQLite index name is the hex of the exact Oracle name, so any case or character in an Oracle
// index name gives a distinct, valid SQLite identifier.
std::string index_sql_name(const std::string &index)
{
    return "I_" + hex_encode(index);
}

} // namespace

// Dispatches one parsed DDL statement to its handler. Only create_trigger receives res, because
// only it can report success with info. Any kind not listed here fails with ORA-00900.
void session::run_ddl(const statement &st, exec_result &res)
{
    switch (st.kind) {
    case statement::create_table:
        create_table(st);
        break;
    case statement::create_view:
        create_view(st);
        break;
    case statement::create_index:
        create_index(st);
        break;
    case statement::create_sequence:
        create_sequence(st);
        break;
    case statement::create_trigger:
        create_trigger(st, res);
        break;
    case statement::alter_add_constraint:
        // The table is checked first, so a missing table gives ORA-00942 before any constraint is
        // looked at. Each constraint is then added in turn and sees the ones added before it, so
        // two primary keys in one statement fail with ORA-02260.
        table_or_fail(st.schema, st.table);
        for (const auto &c : st.cons)
            add_constraint(st.table, c);
        break;
    case statement::alter_modify:
        alter_modify(st);
        break;
    case statement::alter_add_columns:
        alter_add_columns(st);
        break;
    case statement::alter_drop_constraint:
        drop_constraint(st);
        break;
    case statement::alter_rename:
        rename_table(st);
        break;
    case statement::drop:
        drop(st);
        break;
    case statement::comment:
        comment(st);
        break;
    case statement::truncate: {
        // TRUNCATE removes every row with a plain DELETE. The catalogue is untouched and no child
        // foreign keys are checked here.
        auto t = table_or_fail(st.schema, st.table);
        exec("DELETE FROM " + t->sqlname);
        break;
    }
    default:
        fail(900);
    }
}

// Checks every name and type before writing. It then records the object, writes one ocs_col row
// per column while building the CREATE TABLE text, and creates the SQLite table. Constraints come
// last, because add_constraint loads the definition from the catalogue and queries the real table.
void session::create_table(const statement &st)
{
    check_schema(st.schema);
    name_free(st.table);
    // More than max_columns (1000) columns fails with ORA-01792 before any name is examined.
    if (st.col_specs.size() > max_columns)
        fail(1792);
    std::set<std::string> names;
    std::vector<otype> types;
    for (const auto &c : st.col_specs) {
        column_name_allowed(c.name);
        // Names compare exactly, so "A" and "a" are two columns. A repeated name fails with
        // ORA-00957.
        if (!names.insert(c.name).second)
            fail(957);
        // Every type is converted up front, so a bad type in any column refuses the statement
        // before a catalogue row is written.
        types.push_back(type_from_spec(c.type));
    }
    run(db_, "INSERT INTO ocs_obj(name, type, status, created) VALUES(?, 'TABLE', 'VALID', ?)",
        {st.table, now_text_public()});
    std::string sql = "CREATE TABLE " + sql_table_name(st.table) + " (";
    for (size_t i = 0; i < st.col_specs.size(); ++i) {
        const column_spec &c = st.col_specs[i];
        otype t = types[i];
        // Each column is quoted after sql_column_name and given column_sql_type's SQLite type. Two
        // columns give CREATE TABLE <name> ("A" <type>, "B" <type>).
        sql += (i ? ", \"" : "\"") + sql_column_name(c.name) + "\" " + column_sql_type(t);
        // Catalogue positions are 1-based and follow the declared column order.
        add_column_row(st.table, int(i + 1), c, t);
    }
    exec(sql + ")");
    // Drops any cached definition under this name, so the table() call inside add_constraint reads
    // the new catalogue rows.
    tables_.erase(st.table);
    for (const auto &c : st.cons)
        add_constraint(st.table, c);
}

// the upper-case ROWID names the pseudo-column, quoted or not, so no column may carry it
void session::column_name_allowed(const std::string &name)
{
    // Only the exact upper-case ROWID is refused, with ORA-00904. A quoted lower-case "rowid"
    // passes.
    if (name == "ROWID")
        fail(904, {"\"ROWID\""});
}

// Writes one column's catalogue row. Text kinds get char_len equal to their declared length, and
// char_used C for national or character-semantics columns, B otherwise. Other types get 0 and
// NULL. prec holds FLOAT's binary precision or NUMBER's precision. nullable is N only for
// nullability 2. NUMBER(10,2) gives prec "10", scale "2", char_len 0 and a NULL char_used.
void session::add_column_row(const std::string &table, int pos, const column_spec &c,
                             const otype &t)
{
    bool text = t.name == "VARCHAR2" || t.name == "CHAR" || t.name == "NVARCHAR2" ||
                t.name == "NCHAR";
    std::string prec = t.name == "FLOAT" ? std::to_string(t.len)
                       : t.prec >= 0     ? std::to_string(t.prec)
                                         : "";
    std::string scale = catalogue_scale(t);
    std::string char_used = !text ? "" : (t.is_national() || t.char_sem) ? "C" : "B";
    otype with_size = t;
    // The nulls list follows the argument positions. prec (6th), scale (7th), char_used (9th) bind
    // NULL when empty, and def (11th) binds NULL when no default was given.
    run(db_,
        "INSERT INTO ocs_col(tab, pos, name, type, len, prec, scale, char_len, char_used, "
        "nullable, def, comments, decl, csem) VALUES(?,?,?,?,?,?,?,?,?,?,?,NULL,?,?)",
        {table, std::to_string(pos), c.name, display_type(t), std::to_string(with_size.data_size()),
         prec, scale, std::to_string(text ? t.len : 0), char_used,
         c.nullability == 2 ? "N" : "Y", c.default_text, std::to_string(t.len),
         t.char_sem ? "1" : "0"},
        {false, false, false, false, false, prec.empty(), scale.empty(), false, char_used.empty(),
         false, !c.has_default, false, false});
}

// Reads ocs_sysdate() through the statement cache. The text is copied before sqlite3_reset,
// because the column pointer is no longer valid after the reset. The reset lets the cached
// statement be stepped again.
std::string session::now_text_public()
{
    sqlite3_stmt *st = prepared("SELECT ocs_sysdate()");
    sqlite3_step(st);
    std::string v = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_reset(st);
    return v;
}

// Checks and records one P, U, R or C constraint on an existing table. Every listed column must
// exist (ORA-00904). A name is generated when none is given, and a name already in ocs_cons fails
// with ORA-02264. Existing rows are tested against the new rule before anything is written. Each
// branch ends by clearing tables_, so the next lookup rebuilds the own and children lists.
void session::add_constraint(const std::string &table_name, const constraint_spec &c)
{
    auto t = table(table_name);
    if (!t)
        fail(942);
    for (const auto &col : c.cols)
        if (t->find(col) < 0)
            fail(904, {"\"" + col + "\""});
    if (c.type == 'C') {
        // not enforced, but listed and holding its name in the schema as Oracle's does
        std::string name = c.name.empty() ? generated_name() : c.name;
        if (!rows_of(db_, "SELECT 1 FROM ocs_cons WHERE name=?", {name}).empty())
            fail(2264);
        run(db_,
            "INSERT INTO ocs_cons(name, type, tab, r_cons, delete_rule, generated, index_name) "
            "VALUES(?, 'C', ?, NULL, NULL, ?, NULL)",
            {name, table_name, c.name.empty() ? "GENERATED NAME" : "USER NAME"});
        // The check's columns are listed in ocs_conscol with 1-based positions, as for keys. The C
        // branch returns before the key-specific code below.
        for (size_t i = 0; i < c.cols.size(); ++i)
            run(db_, "INSERT INTO ocs_conscol VALUES(?,?,?,?)",
                {name, table_name, std::to_string(i + 1), c.cols[i]});
        tables_.clear();
        return;
    }
    // A LOB column cannot be part of a primary or unique key: ORA-02329.
    if (c.type == 'P' || c.type == 'U')
        for (const auto &col : c.cols)
            if (t->cols[t->find(col)].t.is_lob())
                fail(2329);
    // The name is generated before the duplicate test, so a generated name is checked against
    // ocs_cons as well.
    std::string name = c.name.empty() ? generated_name() : c.name;
    if (!rows_of(db_, "SELECT 1 FROM ocs_cons WHERE name=?", {name}).empty())
        fail(2264);
    std::string r_cons;
    if (c.type == 'P' || c.type == 'U') {
        std::set<std::string> cols = as_set(c.cols);
        // Against the table's existing keys, a second primary key fails with ORA-02260. A P or U
        // on the same set of columns as an existing P or U, in any order, fails with ORA-02261.
        for (const auto &k : t->own) {
            if (c.type == 'P' && k.type == 'P')
                fail(2260);
            if ((k.type == 'P' || k.type == 'U') && as_set(k.cols) == cols)
                fail(2261);
        }
        std::string by;
        std::string not_all_null;
        // Builds a GROUP BY list and an OR of IS NOT NULL tests, so rows whose key columns are all
        // null are left out of the duplicate test. For key (A,B) this gives WHERE "A" IS NOT NULL
        // OR "B" IS NOT NULL GROUP BY "A", "B". SQLite groups nulls together, so two rows (1,
        // NULL) count as duplicates. For a primary key, any null in a key column fails first with
        // ORA-01449.
        for (size_t i = 0; i < c.cols.size(); ++i) {
            std::string q = "\"" + sql_column_name(c.cols[i]) + "\"";
            by += (i ? ", " : "") + q;
            not_all_null += (i ? " OR " : "") + q + " IS NOT NULL";
            if (c.type == 'P' &&
                exists("SELECT 1 FROM " + t->sqlname + " WHERE " + q + " IS NULL LIMIT 1", {}))
                fail(1449);
        }
        // Duplicates fail with ORA-02437 for a primary key or ORA-02299 for a unique key, each
        // naming the qualified constraint.
        if (exists("SELECT 1 FROM " + t->sqlname + " WHERE " + not_all_null + " GROUP BY " + by +
                       " HAVING COUNT(*) > 1 LIMIT 1",
                   {}))
            fail(c.type == 'P' ? 2437 : 2299, {qualified_constraint(name)});
        // Primary key columns are marked NOT NULL in the catalogue. drop_constraint does not touch
        // ocs_col, so dropping the key later leaves them NOT NULL.
        if (c.type == 'P')
            for (const auto &col : c.cols)
                run(db_, "UPDATE ocs_col SET nullable='N' WHERE tab=? AND name=?",
                    {table_name, col});
    } else {
        // For a foreign key the referenced table must exist; otherwise ORA-00942.
        auto parent = table(c.r_table);
        if (!parent)
            fail(942);
        std::vector<std::string> r_cols = c.r_cols;
        const constraint_def *match = nullptr;
        // With no referenced columns given, the parent's primary key supplies them. ORA-02268 is
        // raised when the parent has none.
        if (r_cols.empty()) {
            for (const auto &k : parent->own)
                if (k.type == 'P')
                    match = &k;
            if (!match)
                throw ora_error(2268, "ORA-02268: referenced table does not have a primary key");
            r_cols = match->cols;
        } else {
            for (const auto &col : r_cols)
                if (parent->find(col) < 0)
                    fail(904, {"\"" + col + "\""});
            // With referenced columns listed, each must exist in the parent, and together they
            // must equal, as a set, a P or U key of the parent. match then points at that key.
            for (const auto &k : parent->own)
                if ((k.type == 'P' || k.type == 'U') && as_set(k.cols) == as_set(r_cols))
                    match = &k;
        }
        // The count is compared before the match, so a mismatched number of columns gives
        // ORA-02256 even when no key matches. With no match at all the result is ORA-02270.
        if (r_cols.size() != c.cols.size())
            fail(2256);
        if (!match)
            fail(2270);
        r_cons = match->name;
        // the referenced columns in the order of the key
        std::vector<std::string> key_cols = match->cols;
        // Pairs each parent key column with the child column at the same place in the REFERENCES
        // list, then stores the pairs in key order. Take FOREIGN KEY (X,Y) REFERENCES P(B,A)
        // against key (A,B). For A, j is 1, so child_cols[0] is Y; for B, j is 0, so child_cols[1]
        // is X.
        std::vector<std::string> child_cols(key_cols.size());
        for (size_t i = 0; i < key_cols.size(); ++i) {
            size_t j = std::find(r_cols.begin(), r_cols.end(), key_cols[i]) - r_cols.begin();
            child_cols[i] = c.cols[j];
        }
        std::string where, join;
        // A child row is exempt when any of its key columns is null. The join equates each parent
        // key column with its child column.
        for (size_t i = 0; i < key_cols.size(); ++i) {
            std::string cc = "c.\"" + sql_column_name(child_cols[i]) + "\"";
            where += (i ? " AND " : "") + cc + " IS NOT NULL";
            join += (i ? " AND " : "") + std::string("p.\"") + sql_column_name(key_cols[i]) +
                    "\" = " + cc;
        }
        // Any existing child row with a complete key and no matching parent row fails with
        // ORA-02298.
        if (exists("SELECT 1 FROM " + t->sqlname + " c WHERE " + where + " AND NOT EXISTS (SELECT 1 FROM " +
                       parent->sqlname + " p WHERE " + join + ") LIMIT 1",
                   {}))
            fail(2298, {qualified_constraint(name)});
        // The delete rule defaults to NO ACTION. A foreign key records no index; r_cons names the
        // parent key, and that is how drop_constraint and drop find its children.
        run(db_,
            "INSERT INTO ocs_cons(name, type, tab, r_cons, delete_rule, generated, index_name) "
            "VALUES(?, 'R', ?, ?, ?, ?, NULL)",
            {name, table_name, r_cons, c.delete_rule.empty() ? "NO ACTION" : c.delete_rule,
             c.name.empty() ? "GENERATED NAME" : "USER NAME"});
        // ocs_conscol receives the child columns in the parent key's order, not in the order the
        // statement listed them.
        for (size_t i = 0; i < child_cols.size(); ++i)
            run(db_, "INSERT INTO ocs_conscol VALUES(?,?,?,?)",
                {name, table_name, std::to_string(i + 1), child_cols[i]});
        tables_.clear();
        return;
    }
    // an index with exactly these columns backs the key, else one of the key's name is made
    std::string index_name;
    // The table's indexes are compared by exact column order, unlike the set comparison used for
    // keys. An index on (B,A) does not back key (A,B). If several indexes match, the last one
    // found is used.
    for (const auto &r : rows_of(db_, "SELECT name FROM ocs_idx WHERE tab=?", {table_name})) {
        std::vector<std::string> cols;
        for (const auto &cr :
             rows_of(db_, "SELECT col FROM ocs_idxcol WHERE idx=? ORDER BY pos", {r[0]}))
            cols.push_back(cr[0]);
        if (cols == c.cols)
            index_name = r[0];
    }
    // When no index backs the key, a unique index named after the constraint is made. A clash with
    // an existing index of that name fails with ORA-00955. The index is flagged generated when the
    // constraint name was generated.
    if (index_name.empty()) {
        if (!rows_of(db_, "SELECT 1 FROM ocs_idx WHERE name=?", {name}).empty())
            fail(955);
        index_name = name;
        make_index(table_name, name, c.cols, true, c.name.empty());
    }
    // index_name records the backing index. drop_constraint drops that index only when it carries
    // the constraint's own name, and drop refuses to drop it directly with ORA-02429.
    run(db_,
        "INSERT INTO ocs_cons(name, type, tab, r_cons, delete_rule, generated, index_name) "
        "VALUES(?, ?, ?, NULL, NULL, ?, ?)",
        {name, std::string(1, c.type), table_name, c.name.empty() ? "GENERATED NAME" : "USER NAME",
         index_name});
    for (size_t i = 0; i < c.cols.size(); ++i)
        run(db_, "INSERT INTO ocs_conscol VALUES(?,?,?,?)",
            {name, table_name, std::to_string(i + 1), c.cols[i]});
    tables_.clear();
}

// Records the index in ocs_idx, ocs_obj and ocs_idxcol, then creates the SQLite index. CREATE
// INDEX is issued without UNIQUE in every case; the uniqueness is carried by the ocs_idx row.
void session::make_index(const std::string &table_name, const std::string &name,
                         const std::vector<std::string> &cols, bool unique, bool generated)
{
    run(db_, "INSERT INTO ocs_idx VALUES(?,?,?,?)",
        {name, table_name, unique ? "UNIQUE" : "NONUNIQUE", generated ? "Y" : "N"});
    run(db_, "INSERT INTO ocs_obj(name, type, status, created) VALUES(?, 'INDEX', 'VALID', ?)",
        {name, now_text_public()});
    std::string list;
    for (size_t i = 0; i < cols.size(); ++i) {
        run(db_, "INSERT INTO ocs_idxcol VALUES(?,?,?,?)",
            {name, table_name, std::to_string(i + 1), cols[i]});
        list += (i ? ", \"" : "\"") + sql_column_name(cols[i]) + "\"";
    }
    exec("CREATE INDEX " + index_sql_name(name) + " ON " + sql_table_name(table_name) + " (" +
         list + ")");
}

// Checks run in this order: schema, table exists, index name unused (ORA-00955), columns exist, no
// LOB columns (ORA-02327), and no index with the same column list in the same order (ORA-01408).
// For UNIQUE, existing rows must also hold no duplicate key (ORA-01452).
void session::create_index(const statement &st)
{
    check_schema(st.schema);
    auto t = table_or_fail("", st.table);
    if (!rows_of(db_, "SELECT 1 FROM ocs_idx WHERE name=?", {st.name}).empty())
        fail(955);
    for (const auto &c : st.columns)
        if (t->find(c) < 0)
            fail(904, {"\"" + c + "\""});
    for (const auto &c : st.columns)
        if (t->cols[t->find(c)].t.is_lob())
            fail(2327);
    for (const auto &r : rows_of(db_, "SELECT name FROM ocs_idx WHERE tab=?", {st.table})) {
        std::vector<std::string> cols;
        for (const auto &cr :
             rows_of(db_, "SELECT col FROM ocs_idxcol WHERE idx=? ORDER BY pos", {r[0]}))
            cols.push_back(cr[0]);
        if (cols == st.columns)
            fail(1408);
    }
    // Same duplicate test as for keys: rows whose indexed columns are all null are ignored, and
    // partly null rows with equal values count as duplicates.
    if (st.unique) {
        std::string by, not_all_null;
        for (size_t i = 0; i < st.columns.size(); ++i) {
            std::string q = "\"" + sql_column_name(st.columns[i]) + "\"";
            by += (i ? ", " : "") + q;
            not_all_null += (i ? " OR " : "") + q + " IS NOT NULL";
        }
        if (exists("SELECT 1 FROM " + t->sqlname + " WHERE " + not_all_null + " GROUP BY " + by +
                       " HAVING COUNT(*) > 1 LIMIT 1",
                   {}))
            throw ora_error(1452, "ORA-01452: cannot CREATE UNIQUE INDEX; duplicate keys found");
    }
    make_index(st.table, st.name, st.columns, st.unique, false);
    tables_.clear();
}

// Parses each given value as an integer decimal, failing with ORA-04001 otherwise. Defaults are
// filled from the direction of INCREMENT, then MIN < MAX and MIN <= START <= MAX are checked. All
// values are stored as rendered decimal text.
void session::create_sequence(const statement &st)
{
    check_schema(st.schema);
    name_free(st.name);
    auto num = [](const std::string &s) {
        auto d = decimal::parse(s);
        if (!d || !d->is_integer())
            throw ora_error(4001, "ORA-04001: sequence parameter must be an integer");
        return *d;
    };
    decimal incr = num(st.seq_incr);
    if (incr.is_zero())
        throw ora_error(4002, "ORA-04002: INCREMENT must be a non-zero integer");
    bool up = !incr.neg;
    // Ascending sequences default to 1 through 28 nines. Descending sequences default to -1E27
    // through -1.
    decimal minv = st.seq_min.empty() ? (up ? decimal::from_int(1) : *decimal::parse("-1E27"))
                                      : num(st.seq_min);
    decimal maxv = st.seq_max.empty() ? (up ? *decimal::parse("9999999999999999999999999999")
                                            : decimal::from_int(-1))
                                      : num(st.seq_max);
    // START defaults to MINVALUE going up and MAXVALUE going down. An explicit "1" on a descending
    // sequence is treated as no START. So INCREMENT BY -1 START WITH 1 starts at -1 instead of
    // failing the MAXVALUE check.
    decimal start = st.seq_start.empty() || (st.seq_start == "1" && !up) ? (up ? minv : maxv)
                                                                         : num(st.seq_start);
    // Equal bounds also fail with ORA-04004.
    if (minv.compare(maxv) >= 0)
        throw ora_error(4004, "ORA-04004: MINVALUE must be less than MAXVALUE");
    if (start.compare(minv) < 0)
        throw ora_error(4006, "ORA-04006: START WITH cannot be less than MINVALUE");
    if (start.compare(maxv) > 0)
        throw ora_error(4008, "ORA-04008: START WITH cannot be more than MAXVALUE");
    run(db_, "INSERT INTO ocs_seq VALUES(?,?,?,?,?,?)",
        {st.name, minv.render(), maxv.render(), incr.render(), st.seq_cycle ? "Y" : "N",
         start.render()});
    run(db_, "INSERT INTO ocs_obj(name, type, status, created) VALUES(?, 'SEQUENCE', 'VALID', ?)",
        {st.name, now_text_public()});
}

// Only the table must exist. An unknown column or sequence makes the trigger INVALID instead of
// refusing it. An existing trigger of that name fails with ORA-04081 unless OR REPLACE is given,
// in which case its rows are deleted first. An invalid trigger is still stored, and the statement
// reports success with info ORA-24344.
void session::create_trigger(const statement &st, exec_result &res)
{
    check_schema(st.schema);
    auto t = table(st.table);
    if (!t)
        fail(942);
    bool exists_already = !rows_of(db_, "SELECT 1 FROM ocs_trg WHERE name=?", {st.name}).empty();
    if (exists_already && !st.or_replace)
        fail(4081, {st.name});
    if (exists_already) {
        run(db_, "DELETE FROM ocs_trg WHERE name=?", {st.name});
        run(db_, "DELETE FROM ocs_obj WHERE name=? AND type='TRIGGER'", {st.name});
    }
    // The trigger is valid only when the parser set trg_valid, the column exists in the table, and
    // the sequence name is an existing SEQUENCE.
    bool valid = st.trg_valid && t->find(st.trg_column) >= 0 &&
                 object_type(st.trg_sequence) == "SEQUENCE";
    run(db_, "INSERT INTO ocs_trg VALUES(?,?,?,?,?,?,?)",
        {st.name, st.table, st.trg_column, st.trg_sequence, st.trg_when_null ? "1" : "0",
         valid ? "1" : "0", st.text});
    run(db_, "INSERT INTO ocs_obj(name, type, status, created) VALUES(?, 'TRIGGER', ?, ?)",
        {st.name, valid ? "VALID" : "INVALID", now_text_public()});
    if (!valid) {
        res.info_code = 24344;
        res.info_text = message(24344);
    }
}

// The name must be unused, or an existing view under OR REPLACE, and must not be a catalogue view
// name; otherwise ORA-00955. The query is translated only to check it and to learn its column
// names. The stored row keeps the original text and the column names joined by newlines.
void session::create_view(const statement &st)
{
    check_schema(st.schema);
    std::string type = object_type(st.table);
    if (!type.empty() && !(type == "VIEW" && st.or_replace))
        fail(955);
    if (is_catalogue_view(st.table))
        fail(955);
    // A translation error propagates from here and refuses the view before any catalogue row
    // changes.
    translator tr(*this, nullptr);
    translator::query q = tr.select(*st.query, nullptr, false);
    // Explicit column names must match the select-list count (ORA-01730). Repeated names, given or
    // derived, fail with ORA-00957.
    if (!st.columns.empty() && st.columns.size() != q.cols.size())
        throw ora_error(1730, "ORA-01730: invalid number of column names specified");
    std::set<std::string> seen;
    std::string cols;
    for (size_t i = 0; i < q.cols.size(); ++i) {
        std::string n = st.columns.empty() ? q.cols[i].name : st.columns[i];
        if (!seen.insert(n).second)
            fail(957);
        cols += (i ? "\n" : "") + n;
    }
    // The old view's rows are deleted only after every check has passed.
    if (type == "VIEW") {
        run(db_, "DELETE FROM ocs_view WHERE name=?", {st.table});
        run(db_, "DELETE FROM ocs_obj WHERE name=? AND type='VIEW'", {st.table});
    }
    run(db_, "INSERT INTO ocs_view VALUES(?,?,?)", {st.table, st.text, cols});
    run(db_, "INSERT INTO ocs_obj(name, type, status, created) VALUES(?, 'VIEW', 'VALID', ?)",
        {st.table, now_text_public()});
}

// Handles each listed column in order: type change, then default, then nullability. has_rows is
// read once before the loop.
void session::alter_modify(const statement &st)
{
    auto t = table_or_fail(st.schema, st.table);
    bool has_rows = exists("SELECT 1 FROM " + t->sqlname + " LIMIT 1", {});
    for (const auto &c : st.col_specs) {
        int k = t->find(c.name);
        if (k < 0)
            fail(904, {"\"" + c.name + "\""});
        const column_def &old = t->cols[k];
        std::string sqlcol = "\"" + old.sqlname + "\"";
        if (!c.type.name.empty()) {
            otype nt = type_from_spec(c.type);
            nt.nullable = old.t.nullable;
            // Two types are in the same family when they map to the same SQLite type and agree on
            // being LOB and on being date. Only a change of family needs the column to hold no
            // non-null values (ORA-01439). Only the catalogue is rewritten; the SQLite table is
            // not altered.
            bool same_family = column_sql_type(nt) == column_sql_type(old.t) &&
                               nt.is_lob() == old.t.is_lob() && nt.is_date() == old.t.is_date();
            if (!same_family && has_rows &&
                exists("SELECT 1 FROM " + t->sqlname + " WHERE " + sqlcol + " IS NOT NULL LIMIT 1",
                       {}))
                throw ora_error(1439,
                                "ORA-01439: column to be modified must be empty to change datatype");
            // every stored value must still fit
            std::vector<long long> ids = rowids("SELECT rowid FROM " + t->sqlname, {});
            column_def nc = old;
            nc.t = nt;
            // Each row's value is passed through stored() under the new type as a test, and the
            // result is discarded. A value too large for the column (ORA-12899) becomes ORA-01441.
            // A number over the precision (ORA-01438) becomes ORA-01440. Other errors pass
            // unchanged.
            for (long long id : ids) {
                std::vector<value> row = load_row(*t, id);
                try {
                    stored(row[k], nc, *t);
                } catch (const ora_error &e) {
                    if (e.code() == 12899)
                        fail(1441);
                    if (e.code() == 1438)
                        fail(1440);
                    throw;
                }
            }
            bool text = nt.name == "VARCHAR2" || nt.name == "CHAR" || nt.name == "NVARCHAR2" ||
                        nt.name == "NCHAR";
            std::string prec = nt.name == "FLOAT" ? std::to_string(nt.len)
                               : nt.prec >= 0     ? std::to_string(nt.prec)
                                                  : "";
            std::string scale = catalogue_scale(nt);
            std::string char_used = !text ? "" : (nt.is_national() || nt.char_sem) ? "C" : "B";
            // Rewrites the type fields the way add_column_row fills them, leaving nullable,
            // default and comments as they were. The nulls list again maps empty prec, scale and
            // char_used to NULL.
            run(db_,
                "UPDATE ocs_col SET type=?, len=?, prec=?, scale=?, char_len=?, char_used=?, "
                "decl=?, csem=? WHERE tab=? AND name=?",
                {display_type(nt), std::to_string(nt.data_size()), prec, scale,
                 std::to_string(text ? nt.len : 0), char_used, std::to_string(nt.len),
                 nt.char_sem ? "1" : "0", t->name, c.name},
                {false, false, prec.empty(), scale.empty(), false, char_used.empty(), false, false,
                 false, false});
        }
        // A new default replaces the stored default text. Existing rows keep their values.
        if (c.has_default)
            run(db_, "UPDATE ocs_col SET def=? WHERE tab=? AND name=?",
                {c.default_text, t->name, c.name});
        // NULL fails with ORA-01451 when the column is already nullable or belongs to the primary
        // key.
        if (c.nullability == 1) {
            bool in_pk = false;
            for (const auto &kc : t->own)
                if (kc.type == 'P' && std::find(kc.cols.begin(), kc.cols.end(), c.name) != kc.cols.end())
                    in_pk = true;
            if (old.t.nullable || in_pk)
                fail(1451);
            run(db_, "UPDATE ocs_col SET nullable='Y' WHERE tab=? AND name=?", {t->name, c.name});
        } else if (c.nullability == 2) {
            if (!old.t.nullable)
                fail(1442);
            if (exists("SELECT 1 FROM " + t->sqlname + " WHERE " + sqlcol + " IS NULL LIMIT 1", {}))
                fail(2296, {qualified_constraint(generated_name())});
            run(db_, "UPDATE ocs_col SET nullable='N' WHERE tab=? AND name=?", {t->name, c.name});
        }
    }
    tables_.clear();
}

// New columns take positions after the current ones. Each column is added to SQLite and the
// catalogue in turn, with tables_ cleared after each. That way a second new column repeating the
// first one's name is caught by find (ORA-01430).
void session::alter_add_columns(const statement &st)
{
    auto t = table_or_fail(st.schema, st.table);
    bool has_rows = exists("SELECT 1 FROM " + t->sqlname + " LIMIT 1", {});
    int pos = int(t->cols.size());
    // A total above max_columns (1000) after the addition fails with ORA-01792.
    if (t->cols.size() + st.col_specs.size() > max_columns)
        fail(1792);
    for (const auto &c : st.col_specs) {
        column_name_allowed(c.name);
        if (t->find(c.name) >= 0)
            fail(1430);
        otype nt = type_from_spec(c.type);
        // A NOT NULL column without a default is refused with ORA-01758 when rows exist. With a
        // default it is allowed, because the default fills those rows below.
        if (c.nullability == 2 && has_rows && !c.has_default)
            throw ora_error(1758,
                            "ORA-01758: table must be empty to add mandatory (NOT NULL) column");
        exec("ALTER TABLE " + t->sqlname + " ADD COLUMN \"" + sql_column_name(c.name) + "\" " +
             column_sql_type(nt));
        add_column_row(t->name, ++pos, c, nt);
        tables_.clear();
        // Reloads the definition to get the new column_def, evaluates the default with no binds,
        // and converts it with stored(), so a default that does not fit fails here. It then writes
        // the value into every existing row with one UPDATE.
        if (c.has_default && has_rows) {
            auto nt_def = table(t->name);
            int k = nt_def->find(c.name);
            value v = stored(evaluate(c.default_expr, nullptr), nt_def->cols[k], *nt_def);
            sqlite3_stmt *up = prepared("UPDATE " + t->sqlname + " SET \"" +
                                        sql_column_name(c.name) + "\"=?1");
            bind_value(up, 1, v);
            sqlite3_step(up);
            sqlite3_reset(up);
        }
    }
    tables_.clear();
}

// For DROP PRIMARY KEY the name becomes the table's P constraint. Without one, st.name stays and
// the lookup below decides, failing with ORA-02443 when nothing matches. A key named by any child
// foreign key, including one on the same table, fails with ORA-02273.
void session::drop_constraint(const statement &st)
{
    auto t = table_or_fail(st.schema, st.table);
    std::string name = st.name;
    if (st.object_type == "PRIMARY")
        for (const auto &k : t->own)
            if (k.type == 'P')
                name = k.name;
    auto r = rows_of(db_, "SELECT type, index_name FROM ocs_cons WHERE name=? AND tab=?",
                     {name, t->name});
    if (r.empty())
        fail(2443);
    for (const auto &k : t->children)
        if (k.r_cons == name)
            throw ora_error(2273,
                            "ORA-02273: this unique/primary key is referenced by some foreign keys");
    run(db_, "DELETE FROM ocs_cons WHERE name=?", {name});
    run(db_, "DELETE FROM ocs_conscol WHERE cons=?", {name});
    // The index goes only when its name equals the constraint's, that is when add_constraint made
    // it for this key. An index that already existed and backed the key stays. For R and C rows
    // index_name reads as empty, so nothing is dropped.
    if (r[0][1] == name) {
        run(db_, "DELETE FROM ocs_idx WHERE name=?", {name});
        run(db_, "DELETE FROM ocs_idxcol WHERE idx=?", {name});
        run(db_, "DELETE FROM ocs_obj WHERE name=? AND type='INDEX'", {name});
        exec("DROP INDEX IF EXISTS " + index_sql_name(name));
    }
    tables_.clear();
}

// the table keeps its rows, columns, keys, indexes, triggers and comments under the new name
void session::rename_table(const statement &st)
{
    // The new name must be free. Every catalogue table keyed by tab is rewritten from the old name
    // to the new one, and then the SQLite table is renamed. Constraint, index and trigger names
    // stay unchanged.
    auto t = table_or_fail(st.schema, st.table);
    name_free(st.name);
    const std::string &from = t->name;
    run(db_, "UPDATE ocs_obj SET name=? WHERE name=? AND type='TABLE'", {st.name, from});
    for (const char *catalogue : {"ocs_col", "ocs_cons", "ocs_conscol", "ocs_idx", "ocs_idxcol",
                                  "ocs_trg", "ocs_tabcom"})
        run(db_, std::string("UPDATE ") + catalogue + " SET tab=? WHERE tab=?", {st.name, from});
    exec("ALTER TABLE " + t->sqlname + " RENAME TO " + sql_table_name(st.name));
    tables_.clear();
}

// A schema other than the user's gives ORA-00942 for every object kind. Any object_type not named
// in the earlier branches is handled by the final branch as a trigger.
void session::drop(const statement &st)
{
    if (!st.schema.empty() && st.schema != user_)
        fail(942);
    const std::string &n = st.table;
    if (st.object_type == "TABLE") {
        auto t = table(n);
        if (!t)
            fail(942);
        // Foreign keys from other tables block the drop with ORA-02449 unless CASCADE is given,
        // which deletes those constraints and their columns. Self-referencing keys are removed
        // below with the table's own constraints.
        std::vector<std::string> foreign;
        for (const auto &k : t->children)
            if (k.table != n)
                foreign.push_back(k.name);
        if (!foreign.empty() && !st.cascade)
            fail(2449);
        for (const auto &f : foreign) {
            run(db_, "DELETE FROM ocs_cons WHERE name=?", {f});
            run(db_, "DELETE FROM ocs_conscol WHERE cons=?", {f});
        }
        // The ocs_obj rows for indexes and triggers are removed first, because their names come
        // from ocs_idx and ocs_trg, which are emptied next.
        for (const auto &r : rows_of(db_, "SELECT name FROM ocs_idx WHERE tab=?", {n}))
            run(db_, "DELETE FROM ocs_obj WHERE name=? AND type='INDEX'", {r[0]});
        for (const auto &r : rows_of(db_, "SELECT name FROM ocs_trg WHERE tab=?", {n}))
            run(db_, "DELETE FROM ocs_obj WHERE name=? AND type='TRIGGER'", {r[0]});
        run(db_, "DELETE FROM ocs_idx WHERE tab=?", {n});
        run(db_, "DELETE FROM ocs_idxcol WHERE tab=?", {n});
        run(db_, "DELETE FROM ocs_trg WHERE tab=?", {n});
        // ocs_conscol rows go before the ocs_cons rows, since the subquery finds the table's
        // constraint names in ocs_cons.
        run(db_, "DELETE FROM ocs_conscol WHERE cons IN (SELECT name FROM ocs_cons WHERE tab=?)",
            {n});
        run(db_, "DELETE FROM ocs_cons WHERE tab=?", {n});
        run(db_, "DELETE FROM ocs_col WHERE tab=?", {n});
        run(db_, "DELETE FROM ocs_tabcom WHERE tab=?", {n});
        run(db_, "DELETE FROM ocs_obj WHERE name=? AND type='TABLE'", {n});
        exec("DROP TABLE " + t->sqlname);
    } else if (st.object_type == "VIEW") {
        // A view exists only in the catalogue, so dropping it touches no SQLite object.
        if (object_type(n) != "VIEW")
            fail(942);
        run(db_, "DELETE FROM ocs_view WHERE name=?", {n});
        run(db_, "DELETE FROM ocs_obj WHERE name=? AND type='VIEW'", {n});
    } else if (st.object_type == "SEQUENCE") {
        if (object_type(n) != "SEQUENCE")
            fail(2289);
        run(db_, "DELETE FROM ocs_seq WHERE name=?", {n});
        run(db_, "DELETE FROM ocs_obj WHERE name=? AND type='SEQUENCE'", {n});
    } else if (st.object_type == "INDEX") {
        // An index that backs a key cannot be dropped directly: ORA-02429.
        if (rows_of(db_, "SELECT 1 FROM ocs_idx WHERE name=?", {n}).empty())
            fail(1418);
        if (!rows_of(db_, "SELECT 1 FROM ocs_cons WHERE index_name=?", {n}).empty())
            fail(2429);
        run(db_, "DELETE FROM ocs_idx WHERE name=?", {n});
        run(db_, "DELETE FROM ocs_idxcol WHERE idx=?", {n});
        run(db_, "DELETE FROM ocs_obj WHERE name=? AND type='INDEX'", {n});
        exec("DROP INDEX IF EXISTS " + index_sql_name(n));
    } else {
        if (rows_of(db_, "SELECT 1 FROM ocs_trg WHERE name=?", {n}).empty())
            fail(4080, {n});
        run(db_, "DELETE FROM ocs_trg WHERE name=?", {n});
        run(db_, "DELETE FROM ocs_obj WHERE name=? AND type='TRIGGER'", {n});
    }
    tables_.clear();
}

// The target must be an existing TABLE or VIEW in the user's schema, else ORA-00942. A column
// comment also needs table() to find the column, else ORA-00904. Empty comment text binds as NULL,
// which clears the comment.
void session::comment(const statement &st)
{
    if (!st.schema.empty() && st.schema != user_)
        fail(942);
    std::string type = object_type(st.table);
    if (type != "TABLE" && type != "VIEW")
        fail(942);
    if (st.object_type == "COLUMN") {
        auto t = table(st.table);
        if (!t || t->find(st.name) < 0)
            fail(904, {"\"" + st.name + "\""});
        run(db_, "UPDATE ocs_col SET comments=? WHERE tab=? AND name=?",
            {st.text, st.table, st.name}, {st.text.empty(), false, false});
    } else {
        run(db_, "INSERT OR REPLACE INTO ocs_tabcom VALUES(?,?)", {st.table, st.text},
            {false, st.text.empty()});
    }
}

} // namespace ocs
