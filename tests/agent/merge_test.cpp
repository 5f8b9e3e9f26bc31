// merging into the destination: quiet only about rows that were there before the run

#include "agent_fixture.hpp"

#include <string>
#include <vector>

using strings = std::vector<std::string>;

namespace {

// Substring test behind most output checks. A failing run prints other lines whose order or
// wording these checks do not pin down. An empty part is always found.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// Fixture for the merge tests. It adds ways to start a run in a given mode, either by command-line
// option or by profile, and to empty the Oracle side so that each loop case starts with no tables
// there.
class kestrun_merge : public kestrun_conversion {
protected:
    // merge with update has no option: a profile asks for it, with the port as PGPORT
    kestrun_result run_profile_mode(int mode) const
    {
        // The server's host, user and password go into the profile's pgs section. Its port goes
        // only into the environment.
        const test_pg_server& s = test_pg_server::get();
        // The profile's lines are separated by CR LF. The name that dir.write returns is what
        // --profile points at.
        const std::string profile = dir.write(
            "merge.qlx", "[Generic settings]\r\nsrc=" + pg.name() + "\r\ndest=" + ora.service()
                             + "\r\nmode=" + std::to_string(mode)
                             + "\r\nno schema=1\r\n[Oracle settings]\r\nuser=" + ora.user()
                             + "\r\npassword=" + ora.password() + "\r\n[pgs settings]\r\nhost="
                             + s.host + "\r\nuser=" + s.user + "\r\npassword=" + s.password
                             + "\r\n");
        // Starts from the Oracle environment so the run can still reach Oracle, then adds the
        // source's port.
        std::vector<std::string> env = ora.environment();
        env.push_back("PGPORT=" + s.port);
        return run_kestrun({"--profile=" + profile}, env);
    }

    // Modes 0 to 2 go through --mode. Any higher mode (the tests use 3 and 4) goes through a
    // profile. For example, run_mode(4) writes merge.qlx with mode=4.
    kestrun_result run_mode(int mode) const
    {
        return mode > 2 ? run_profile_mode(mode) : run({"--mode=" + std::to_string(mode)});
    }

    // Drops every table that oracle_tables() lists, so a case never sees tables or rows left by
    // the one before it. If none are listed, nothing is sent.
    void drop_oracle_tables() const
    {
        for (const std::string& t : oracle_tables())
            ora.sql("DROP TABLE \"" + t + "\";\n");
    }
};

TEST_F(kestrun_merge, keys_the_conversion_makes_equal_are_lost_records_in_every_mode)
{
    // oracle's DATE keeps whole seconds: three keys become one; in Berlin two instants of the
    // end of daylight saving time become one local hour
    pg.exec("ALTER DATABASE \"" + pg.name() + "\" SET TimeZone = 'Europe/Berlin';"
            "CREATE TABLE ev (ts timestamp PRIMARY KEY, what text);"
            "INSERT INTO ev VALUES ('2024-01-01 10:00:00.1', 'a'), ('2024-01-01 10:00:00.2', 'b'),"
            "('2024-01-01 10:00:00.3', 'c');"
            "CREATE TABLE evz (t timestamptz PRIMARY KEY, what text);"
            "INSERT INTO evz VALUES ('2024-10-27 00:30:00+00', 'summer'),"
            "('2024-10-27 01:30:00+00', 'winter')");
    // Text that follows "record #N" in each refusal for a duplicate key. The expectations below
    // append it to the record's name.
    const std::string duplicate
        = ": Duplicate field values being used for an unique index were found.";
    // Each case is a mode plus whether a --tab_def run first made the tables empty. Modes 0, 1, 3
    // and 4 all lose the same records.
    const struct {
        int mode;
        bool definitions_first;   // a --tab_def run made the tables, empty
    } cases[] = {{0, false}, {1, false}, {4, false}, {3, false}, {1, true}, {4, true}};
    for (const auto& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode)
                                 + (c.definitions_first ? " after --tab_def" : "");
        // Dropping first means a case without definitions_first leaves the run to create the
        // tables itself.
        drop_oracle_tables();
        // ASSERT ends the test when --tab_def fails, since every later check depends on its
        // tables.
        if (c.definitions_first)
            ASSERT_EQ(run({"--tab_def"}).exit_code, 0) << what;
        const kestrun_result r = run_mode(c.mode);
        // 255 is the exit code these tests see whenever any record was not written.
        EXPECT_EQ(r.exit_code, 255) << what << r.out << r.err;
        // In ev, record #1 (10:00:00.1) is written as 10:00:00. Records #2 and #3 cut to that same
        // second and are refused, so 2 of 3 are lost.
        EXPECT_TRUE(contains(r.out, "Error:\nev, record #2" + duplicate)) << what << r.out;
        EXPECT_TRUE(contains(r.out, "Error:\nev, record #3" + duplicate)) << what << r.out;
        EXPECT_TRUE(contains(r.out, "Error:\nev: 2 of 3 records were not written\n"))
            << what << r.out;
        // In evz, 00:30 UTC is 02:30 summer time (UTC+2) in Berlin, and 01:30 UTC is 02:30 winter
        // time (UTC+1). Both give the same local key, so record #2 is refused and 1 of 2 is lost.
        EXPECT_TRUE(contains(r.out, "Error:\nevz, record #2" + duplicate)) << what << r.out;
        EXPECT_TRUE(contains(r.out, "Error:\nevz: 1 of 2 records were not written\n"))
            << what << r.out;
        // the first row stays as written: no later one overwrote it
        EXPECT_EQ(oracle("SELECT TO_CHAR(\"ts\", 'YYYY-MM-DD HH24:MI:SS'), \"what\" FROM \"ev\";"),
                  strings{"2024-01-01 10:00:00\ta"}) << what;
        // The summer row keeps the local 02:30 that it was first written as.
        EXPECT_EQ(oracle("SELECT TO_CHAR(\"t\", 'YYYY-MM-DD HH24:MI:SS'), \"what\" FROM \"evz\";"),
                  strings{"2024-10-27 02:30:00\tsummer"}) << what;
    }
}

TEST_F(kestrun_merge, a_merge_over_the_rows_of_an_earlier_run_stays_quiet)
{
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, v text);"
            "INSERT INTO t VALUES (1, 'one'), (2, 'two')");
    const struct {
        int mode;
        strings rows;   // after the source changed one row and gained one
    } cases[] = {{1, {"1\tone", "2\ttwo", "3\tthree"}}, {4, {"1\tONE", "2\ttwo", "3\tthree"}}};
    for (const auto& c : cases) {
        drop_oracle_tables();
        // Puts the source back to its two starting rows, since the previous case added id 3 and
        // changed id 1.
        pg.exec("DELETE FROM t WHERE id = 3; UPDATE t SET v = 'one' WHERE id = 1");
        // A run with no options writes rows 1 and 2, so the merge below meets rows of an earlier
        // run.
        ASSERT_EQ(run({}).exit_code, 0);
        kestrun_result r = run_mode(c.mode);
        EXPECT_EQ(r.exit_code, 0) << c.mode << r.out << r.err;
        // Exact match. There is no Error line, although both records meet rows already in the
        // table, because those rows came from the earlier run.
        EXPECT_EQ(r.out, database_line(1) + table_line("t", 2)) << c.mode;
        // The source now gains id 3 and changes the text of id 1, so the next merge shows whether
        // a mode overwrites.
        pg.exec("INSERT INTO t VALUES (3, 'three'); UPDATE t SET v = 'ONE' WHERE id = 1");
        r = run_mode(c.mode);
        EXPECT_EQ(r.exit_code, 0) << c.mode << r.out << r.err;
        // Mode 1 keeps 'one' for id 1 and mode 4 writes 'ONE'. Both add id 3.
        EXPECT_EQ(oracle("SELECT \"id\", \"v\" FROM \"t\" ORDER BY 1;"), c.rows) << c.mode;
    }
}

TEST_F(kestrun_merge, a_merge_leaves_the_not_null_of_the_users_own_table)
{
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, name varchar(20));"
            "INSERT INTO t VALUES (1, 'ann'), (2, NULL), (3, '')");
    // The table name is lowercase because every table here is created with a quoted name.
    const std::string nullable_sql
        = "SELECT column_name, nullable FROM user_tab_columns WHERE table_name = 't' "
          "ORDER BY column_id;";
    for (const int mode : {1, 4}) {
        drop_oracle_tables();
        // The user's own table with a NOT NULL name exists before the run, so the run does not
        // create it.
        ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER(11,0) PRIMARY KEY, "
                "\"name\" NVARCHAR2(20) NOT NULL);\n");
        const kestrun_result r = run_mode(mode);
        EXPECT_EQ(r.exit_code, 255) << mode << r.out << r.err;
        // rfind(…, 0) == 0 checks only that the output begins with the database and table lines.
        EXPECT_EQ(r.out.rfind(database_line(1) + table_line("t", 3), 0), 0u) << mode << r.out;
        // Record #2 is NULL in the source. Record #3 is '', which Oracle stores as NULL, so both
        // are refused with ORA-01400.
        EXPECT_TRUE(contains(r.out, "Error:\nt, record #2: ORA-01400")) << mode << r.out;
        EXPECT_TRUE(contains(r.out, "Error:\nt, record #3: ORA-01400")) << mode << r.out;
        EXPECT_TRUE(contains(r.out, "Error:\nt: 2 of 3 records were not written\n"))
            << mode << r.out;
        // No message about a lost NOT NULL, because the run did not make this table.
        EXPECT_FALSE(contains(r.out, "NOT NULL constraint")) << mode << r.out;
        // Both columns stay NOT NULL ("N"), so the merge never changed the user's definition.
        EXPECT_EQ(oracle(nullable_sql), (strings{"id\tN", "name\tN"})) << mode;
        EXPECT_EQ(oracle("SELECT \"id\", \"name\" FROM \"t\";"), strings{"1\tann"}) << mode;
    }

    // a table the run creates itself takes the empty text and says what arrived
    drop_oracle_tables();
    // Row 2 becomes '' as well, so the source column can take NOT NULL. Rows 2 and 3 both carry an
    // empty text.
    pg.exec("UPDATE t SET name = '' WHERE id = 2; ALTER TABLE t ALTER name SET NOT NULL");
    const kestrun_result r = run({"--mode=1"});
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    // Exact output: no record is refused. The only Error says the column lost its constraint,
    // because the run created this table.
    EXPECT_EQ(r.out, database_line(1) + table_line("t", 3)
                         + "Error:\nt: Column name lost its NOT NULL constraint: an empty text "
                           "arrives in Oracle as NULL\n");
    // The created column is nullable ("Y"), so the empty texts could arrive.
    EXPECT_EQ(oracle(nullable_sql), (strings{"id\tN", "name\tY"}));
    // Rows 2 and 3 hold NULL, which oracle() shows as "~".
    EXPECT_EQ(oracle("SELECT \"id\", \"name\" FROM \"t\" ORDER BY 1;"),
              (strings{"1\tann", "2\t~", "3\t~"}));
}

TEST_F(kestrun_merge, a_null_for_a_row_already_there_leaves_the_row_and_the_not_null)
{
    // the earlier run made the table: this one did not, so its definition stays, and the
    // row refused for its NULL keeps its old value
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, name varchar(20) NOT NULL);"
            "INSERT INTO t VALUES (1, 'ann'), (2, 'bob')");
    ASSERT_EQ(run({}).exit_code, 0);
    // Row 1 becomes NULL and row 2 becomes ''. Both reach Oracle as NULL, while row 3 is new.
    pg.exec("ALTER TABLE t ALTER name DROP NOT NULL; UPDATE t SET name = NULL WHERE id = 1;"
            "UPDATE t SET name = '' WHERE id = 2; INSERT INTO t VALUES (3, 'cy')");
    // Mode 4 tries to overwrite rows 1 and 2 with those NULLs.
    const kestrun_result r = run_profile_mode(4);
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Error:\nt, record #1: ORA-01400")) << r.out;
    EXPECT_TRUE(contains(r.out, "Error:\nt, record #2: ORA-01400")) << r.out;
    // Only the two NULL records are lost. Record #3 is written.
    EXPECT_TRUE(contains(r.out, "Error:\nt: 2 of 3 records were not written\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "NOT NULL constraint")) << r.out;
    EXPECT_EQ(oracle("SELECT nullable FROM user_tab_columns WHERE table_name = 't' AND "
                     "column_name = 'name';"),
              strings{"N"});
    // Rows 1 and 2 keep the values of the earlier run, and row 3 is added.
    EXPECT_EQ(oracle("SELECT \"id\", \"name\" FROM \"t\" ORDER BY 1;"),
              (strings{"1\tann", "2\tbob", "3\tcy"}));
}

TEST_F(kestrun_merge, merge_with_update_replaces_out_of_range_doubles_and_writes_the_row)
{
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, d float8, e float8, z float8, v text);"
            "INSERT INTO t VALUES (1, 1, 1, 1, 'old'), (2, 2, 2, 2, 'old')");
    ASSERT_EQ(run({}).exit_code, 0);
    // Row 1 gets Infinity, NaN and 5e-324 (the smallest positive double). Row 2 gets -Infinity and
    // 2e126. Both rows also get v = 'new'.
    pg.exec("UPDATE t SET d = 'Infinity', e = 'NaN', z = 5e-324, v = 'new' WHERE id = 1;"
            "UPDATE t SET d = '-Infinity', e = 2e126, v = 'new' WHERE id = 2");
    const kestrun_result r = run_profile_mode(4);
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    // The per-column counts work out as follows. For d, ±Infinity gives 2. For e, NaN and 2e126
    // give 2. For z, only row 1's 5e-324 gives 1. No record is reported lost, since both rows are
    // written.
    EXPECT_EQ(r.out, database_line(1) + table_line("t", 2)
                         + "Error:\nt: 2 value(s) of column d were beyond the Oracle number range "
                           "and were written as the column default or NULL\n"
                           "Error:\nt: 2 value(s) of column e were beyond the Oracle number range "
                           "and were written as the column default or NULL\n"
                           "Error:\nt: 1 value(s) of column z were too small for an Oracle number "
                           "and were written as 0\n");
    // d and e have no default, so they hold NULL ("~"). z of row 1 is 0, and row 2 keeps 2.
    EXPECT_EQ(oracle("SELECT \"id\", \"d\", \"e\", \"z\", \"v\" FROM \"t\" ORDER BY 1;"),
              (strings{"1\t~\t~\t0\tnew", "2\t~\t~\t2\tnew"}));
}

TEST_F(kestrun_merge, a_merge_into_a_table_without_a_key_that_held_rows_says_so)
{
    // the key over a text column cannot be built: the first run leaves it out
    pg.exec("CREATE TABLE doc (body text PRIMARY KEY, n int);"
            "INSERT INTO doc VALUES ('a', 1), ('b', 2), ('c', 3)");
    // The report expected when a table without a key already held rows. The counts are the records
    // sent and the rows held.
    const std::string added = "Error:\ndoc: 3 records were added to the 3 rows the Oracle table "
                              "held, not merged: it has no primary or unique key to find their "
                              "rows by\n";
    const struct {
        const char* what;
        strings first;   // the run that makes the table (none: the user makes it)
        int mode;
        int exit_code;
        bool reported;
        const char* rows;
    } cases[] = {
        {"mode 1 after a full run", {"--mode=0"}, 1, 255, true, "6"},
        {"mode 4 after a full run", {"--mode=0"}, 4, 255, true, "6"},
        {"mode 1 into the empty table of --tab_def", {"--tab_def"}, 1, 0, false, "3"},
        {"mode 1 into a user's table with a generated unique key", {}, 1, 0, false, "3"},
    };
    for (const auto& c : cases) {
        drop_oracle_tables();
        // With no first run, the user makes the table with a UNIQUE body and three rows, so the
        // merge has a key.
        if (c.first.empty())
            ora.sql("CREATE TABLE \"doc\" (\"body\" NVARCHAR2(10) UNIQUE, \"n\" NUMBER);\n"
                    "INSERT INTO \"doc\" VALUES ('a', 1);\nINSERT INTO \"doc\" VALUES ('b', 2);\n"
                    "INSERT INTO \"doc\" VALUES ('c', 3);\n");
        else
            run(c.first);
        const kestrun_result r = run_mode(c.mode);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what << r.out << r.err;
        // The report appears only when the table held rows and had no key. The 3 records are then
        // appended, giving 6 rows.
        EXPECT_EQ(contains(r.out, added), c.reported) << c.what << r.out;
        // When no report is expected, the output must hold no Error at all. When one is expected,
        // this check always passes.
        EXPECT_FALSE(c.reported ? false : contains(r.out, "Error:")) << c.what << r.out;
        // The --tab_def table was empty and the user's table has a key, so both end with 3 rows.
        EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"doc\";"), strings{c.rows}) << c.what;
    }
}

TEST_F(kestrun_merge, a_merge_into_rows_held_says_how_many_records_no_key_could_find)
{
    // a NULL email finds no row: c has no other key, k has a second one, and Oracle's key over
    // (a, b) finds a row unless both parts are NULL
    pg.exec("CREATE TABLE c (email varchar(50) UNIQUE, name varchar(20));"
            "INSERT INTO c VALUES ('a@x', 'Ann'), (NULL, 'Bob'), (NULL, 'Cid');"
            "CREATE TABLE k (email varchar(50) UNIQUE, code int UNIQUE, name varchar(20));"
            "INSERT INTO k VALUES ('a@x', 1, 'Ann'), (NULL, 2, 'Bob'), (NULL, NULL, 'Cid');"
            "CREATE TABLE u (a int, b int); INSERT INTO u VALUES (1, NULL), (NULL, NULL)");
    // Builds the report for a table, the records added and the rows held before the run.
    const auto added = [](const std::string& table, int records, int rows) {
        return "Error:\n" + table + ": " + std::to_string(records)
               + " records were added to the " + std::to_string(rows)
               + " rows the Oracle table held, not merged: they are NULL in every unique key, "
                 "and a NULL key finds no row\n";
    };
    const struct {
        const char* what;
        strings first;
        int mode;
        bool held;   // the first run wrote the rows
        strings rows;
    } cases[] = {
        {"mode 1 after a full run", {"--mode=0"}, 1, true, {"5", "4", "4"}},
        {"mode 4 after a full run", {"--mode=0"}, 4, true, {"5", "4", "4"}},
        {"mode 1 into the empty tables of --tab_def", {"--tab_def"}, 1, false, {"3", "3", "3"}},
    };
    for (const auto& c : cases) {
        drop_oracle_tables();
        // Removes the (NULL, 2) row that the previous case inserted, so u again holds two rows
        // when the first run starts.
        pg.exec("DELETE FROM u WHERE b = 2");
        // The first run's exit code is not checked here.
        run(c.first);
        // the user's own key: the first run leaves (a, b) without UNIQUE
        ora.sql("ALTER TABLE \"u\" ADD CONSTRAINT \"u_ab\" UNIQUE (\"a\", \"b\");\n");
        // a new record with a value in the key's second column only: the key finds it
        pg.exec("INSERT INTO u VALUES (NULL, 2)");
        // Each held case sends 3 records per table.
        const kestrun_result r = run_mode(c.mode);
        // With --tab_def the tables were empty, so nothing is reported and the run ends with 0.
        EXPECT_EQ(r.exit_code, c.held ? 255 : 0) << c.what << r.out << r.err;
        // In c, 'a@x' is found and its two NULL emails are added: 3 + 2 = 5. In k, Bob is found by
        // code 2 and only Cid is added: 4. In u, (1, NULL) is found and (NULL, NULL) is added
        // beside (NULL, 2): 4.
        EXPECT_EQ(r.out, database_line(3) + table_line("c", 3) + (c.held ? added("c", 2, 3) : "")
                             + table_line("k", 3) + (c.held ? added("k", 1, 3) : "")
                             + table_line("u", 3) + (c.held ? added("u", 1, 2) : ""))
            << c.what;
        EXPECT_EQ((strings{oracle("SELECT COUNT(*) FROM \"c\";").at(0),
                           oracle("SELECT COUNT(*) FROM \"k\";").at(0),
                           oracle("SELECT COUNT(*) FROM \"u\";").at(0)}),
                  c.rows)
            << c.what;
    }
}

TEST_F(kestrun_merge, a_merge_into_a_table_whose_key_covers_a_column_it_does_not_write_names_it)
{
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, v text); INSERT INTO t VALUES (1, 'a'),"
            "(2, 'b'), (3, 'c')");
    // Duplicate text as printed after a record's name.
    const std::string duplicate
        = ": Duplicate field values being used for an unique index were found.";
    // Tail of the report that a user's key covers a column the run does not write.
    const std::string unwritten = ", which the run does not write: a record that meets a row on "
                                  "it cannot be told from a row of an earlier run and is merged "
                                  "as one\n";
    const struct {
        const char* what;
        const char* key;   // how the user's table keys its column tag
        const char* name;  // the key's name
        bool held;         // the table holds a row of its own
        int mode;
        strings errors;    // besides the key's report
        strings rows;
    } cases[] = {
        {"a constraint, mode 1", "CONSTRAINT \"tag_uk\" UNIQUE (\"tag\")", "tag_uk", true, 1,
         {}, {"1\ta\t0", "100\told\t5"}},
        // the records differ in v: none meets another, all arrive
        {"a constraint over v and tag, mode 1", "CONSTRAINT \"vt_uk\" UNIQUE (\"v\", \"tag\")",
         "vt_uk", true, 1, {}, {"1\ta\t0", "2\tb\t0", "3\tc\t0", "100\told\t5"}},
        // no row has the keys of records 2 and 3: their tag is what they met
        {"a constraint, mode 4", "CONSTRAINT \"tag_uk\" UNIQUE (\"tag\")", "tag_uk", true, 4,
         {"t, record #2" + duplicate, "t, record #3" + duplicate,
          "t: 2 of 3 records were not written"},
         {"1\ta\t0", "100\told\t5"}},
        {"a unique index, mode 1, an empty table", "", "tag_ix", false, 1,
         {"t, record #2" + duplicate, "t, record #3" + duplicate,
          "t: 2 of 3 records were not written"},
         {"1\ta\t0"}},
    };
    for (const auto& c : cases) {
        drop_oracle_tables();
        // An empty key means the case uses a unique index instead of a constraint.
        const std::string key = c.key;
        // tag defaults to 0, so every record written gets tag 0 and meets any other row whose tag
        // is 0.
        ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER PRIMARY KEY, \"v\" VARCHAR2(20), \"tag\" "
                "NUMBER DEFAULT 0" + (key.empty() ? "" : ", " + key) + ");\n"
                + (key.empty() ? "CREATE UNIQUE INDEX \"tag_ix\" ON \"t\" (\"tag\");\n" : "")
                + (c.held ? "INSERT INTO \"t\" VALUES (100, 'old', 5);\n" : ""));
        const kestrun_result r = run_mode(c.mode);
        EXPECT_EQ(r.exit_code, 255) << c.what << r.out << r.err;
        // Every case names the key and the column tag, whatever the mode or the rows held.
        EXPECT_TRUE(contains(r.out, "Error:\nt: Unique key " + std::string(c.name)
                                        + " covers column tag"
                                        + unwritten))
            << c.what << r.out;
        // Errors expected besides the key report. An empty list checks nothing more.
        for (const std::string& error : c.errors)
            EXPECT_TRUE(contains(r.out, "Error:\n" + error)) << c.what << r.out;
        // Records 2 and 3 are absent in every tag-only case: merged into record 1's row, or
        // refused.
        EXPECT_EQ(oracle("SELECT \"id\", \"v\", \"tag\" FROM \"t\" ORDER BY 1;"), c.rows)
            << c.what;
    }

    // the key over the columns the run writes: quiet
    drop_oracle_tables();
    // This key covers only v, which the run writes. The row it holds meets record 1.
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER PRIMARY KEY, \"v\" VARCHAR2(20), \"tag\" NUMBER "
            "DEFAULT 0, CONSTRAINT \"v_uk\" UNIQUE (\"v\"));\n"
            "INSERT INTO \"t\" VALUES (1, 'a', 5);\n");
    const kestrun_result r = run({"--mode=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // Exact output: the key report is absent and no record is refused.
    EXPECT_EQ(r.out, database_line(1) + table_line("t", 3));
}

TEST_F(kestrun_merge, a_renamed_or_replaced_column_is_named_and_the_others_are_written)
{
    // Tail of the report naming a source column that has no Oracle column.
    const std::string unwritten
        = " has no column in the Oracle table: its values were not written\n";
    const struct {
        const char* what;
        std::string change;   // after the first run
        int mode;
        std::string column;   // the source column the Oracle table has none for
        strings rows;
    } cases[] = {
        {"qty renamed, merge", "ALTER TABLE t RENAME qty TO quantity;", 1, "quantity",
         {"1\t5\ta", "2\t6\tb", "3\t~\tc"}},
        {"qty renamed, merge with update", "ALTER TABLE t RENAME qty TO quantity;", 4,
         "quantity", {"1\t5\ta", "2\t6\tB", "3\t~\tc"}},
        // as many columns as the Oracle table: note has no source column any more
        {"note replaced, merge", "ALTER TABLE t DROP COLUMN note; ALTER TABLE t ADD remark text;",
         1, "remark", {"1\t5\ta", "2\t6\tb", "3\t7\t~"}},
        {"note replaced, merge with update",
         "ALTER TABLE t DROP COLUMN note; ALTER TABLE t ADD remark text;", 4, "remark",
         {"1\t5\ta", "2\t60\tb", "3\t7\t~"}},
    };
    for (const auto& c : cases) {
        drop_oracle_tables();
        // Each case rebuilds the source, since the previous case renamed or replaced a column.
        pg.exec("DROP TABLE IF EXISTS t; CREATE TABLE t (id int PRIMARY KEY, qty int, note "
                "varchar(10)); INSERT INTO t VALUES (1, 5, 'a'), (2, 6, 'b')");
        // A full run creates the Oracle table with id, qty and note, and writes rows 1 and 2.
        kestrun_result r = run_mode(0);
        ASSERT_EQ(r.exit_code, 0) << c.what << r.out << r.err;
        pg.exec(c.change);
        const bool renamed = c.column == "quantity";
        // After a rename, row 2's note becomes 'B' and row 3 arrives. After a replace, row 2's qty
        // becomes 60 and row 3 carries remark 'r'.
        pg.exec(renamed ? "UPDATE t SET note = 'B' WHERE id = 2; INSERT INTO t VALUES (3, 7, 'c')"
                        : "UPDATE t SET qty = 60 WHERE id = 2; INSERT INTO t VALUES (3, 7, "
                          "'r')");
        r = run_mode(c.mode);
        EXPECT_EQ(r.exit_code, 255) << c.what << r.out << r.err;
        // Exact output: one Error names the unmatched column, and no record is lost.
        EXPECT_EQ(r.out, database_line(1) + table_line("t", 3) + "Error:\nt: Column " + c.column
                             + unwritten)
            << c.what;
        // Unmatched columns leave NULL in row 3. Only mode 4 writes row 2's change ('B' or 60).
        EXPECT_EQ(oracle("SELECT * FROM \"t\" ORDER BY 1;"), c.rows) << c.what;
    }

    // a NOT NULL column without a default that no source column meets refuses the new rows
    drop_oracle_tables();
    pg.exec("DROP TABLE t; CREATE TABLE t (id int PRIMARY KEY, quantity int, note varchar(10));"
            "INSERT INTO t VALUES (1, 5, 'a'), (2, 6, 'b'), (3, 7, 'c')");
    // The user's table has qty NOT NULL with no default, and no source column is named qty.
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER PRIMARY KEY, \"qty\" NUMBER NOT NULL, \"note\" "
            "VARCHAR2(10));\nINSERT INTO \"t\" VALUES (1, 5, 'a');\n");
    const kestrun_result r = run_mode(1);
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    // the row the table held as well: Oracle checks NOT NULL before the key
    for (const char* record : {"#1", "#2", "#3"})
        EXPECT_TRUE(contains(r.out, std::string("Error:\nt, record ") + record + ": ORA-01400"))
            << r.out;
    EXPECT_TRUE(contains(r.out, "Error:\nt: Column quantity" + unwritten)) << r.out;
    // Every record fails, even record #1, whose row the table already held.
    EXPECT_TRUE(contains(r.out, "Error:\nt: 3 of 3 records were not written\n")) << r.out;
    // Only the row the table held before the run remains.
    EXPECT_EQ(oracle("SELECT * FROM \"t\" ORDER BY 1;"), strings{"1\t5\ta"});
}

TEST_F(kestrun_merge, a_merge_names_the_source_key_that_the_oracle_key_covers_only_in_part)
{
    // the oracle key over (id, v) finds no row by id alone: a record with a new v is a row
    // more, and the merge says so whatever the rows
    pg.exec("CREATE TABLE t (id int, v varchar(10), PRIMARY KEY (id, v));"
            "INSERT INTO t VALUES (1, 'a'), (2, 'b')");
    // The full run creates the Oracle key over (id, v).
    kestrun_result r = run_mode(0);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string select = "SELECT \"id\", \"v\" FROM \"t\" ORDER BY 1, 2;";
    EXPECT_EQ(oracle(select), (strings{"1\ta", "2\tb"}));

    // The source is now keyed by id alone, and row 2's v changes to 'c'.
    pg.exec("ALTER TABLE t DROP CONSTRAINT t_pkey; ALTER TABLE t ADD PRIMARY KEY (id);"
            "UPDATE t SET v = 'c' WHERE id = 2");
    for (int mode : {1, 4}) {
        r = run_mode(mode);
        EXPECT_EQ(r.exit_code, 255) << mode << r.out << r.err;
        // The report names the source key and its column. It is printed in both modes.
        EXPECT_EQ(r.out, database_line(1) + table_line("t", 2)
                             + "Error:\nt: Primary key t_pkey (id) of the source table is "
                               "missing in the Oracle table: the merge cannot find the rows of "
                               "an earlier run by it\n")
            << mode;
        // (2, c) is added as a row. The mode 4 pass then finds it by the Oracle key, so there are
        // still three rows.
        EXPECT_EQ(oracle(select), (strings{"1\ta", "2\tb", "2\tc"})) << mode;
    }
}

TEST_F(kestrun_merge, rows_that_swap_a_unique_value_are_refused_by_merge_with_update_alone)
{
    // each update is committed by itself and meets the other row, which still holds the value:
    // at every run; overwriting the table writes them
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, username varchar(10) UNIQUE);"
            "INSERT INTO t VALUES (1, 'ann'), (2, 'bob')");
    ASSERT_EQ(run_mode(0).exit_code, 0);
    // The swap goes through 'x' so that the source's own UNIQUE holds at every step. It ends with
    // 1 bob and 2 ann.
    pg.exec("UPDATE t SET username = 'x' WHERE id = 1; UPDATE t SET username = 'ann' WHERE id = 2;"
            "UPDATE t SET username = 'bob' WHERE id = 1");
    const std::string select = "SELECT \"id\", \"username\" FROM \"t\" ORDER BY 1;";
    // Full duplicate text, which includes its closing sentence.
    const std::string duplicate = ": Duplicate field values being used for an unique index were "
                                  "found. See 'Troubleshooting' article of the product "
                                  "documentation for solution.\n";
    // Two passes show that a refused swap is refused again on the next run.
    for (int run = 0; run < 2; ++run) {
        const kestrun_result r = run_mode(4);
        EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
        // Both records are refused, so 2 of 2 are not written.
        EXPECT_EQ(r.out, database_line(1) + table_line("t", 2) + "Error:\nt, record #1"
                             + duplicate + "Error:\nt, record #2" + duplicate
                             + "Error:\nt: 2 of 2 records were not written\n");
        // The table keeps its old pairing after each pass.
        EXPECT_EQ(oracle(select), (strings{"1\tann", "2\tbob"}));
    }
    // A full run in mode 0 writes the swapped values.
    EXPECT_EQ(run_mode(0).exit_code, 0);
    EXPECT_EQ(oracle(select), (strings{"1\tbob", "2\tann"}));
}
