// re-runs of one conversion over several tables (see rerun_fixture.hpp)

#include "rerun_fixture.hpp"

#include <csignal>
#include <optional>
#include <string>
#include <vector>

// the source of the plain re-runs: a key and a text, a large object and a unique key, a
// keyless table with bytes and one with an index, both with names that need generated names
// ("x y" becomes x_y and "x-y" x_y00000)
static const std::string several_tables
    = "CREATE TABLE a (id int PRIMARY KEY, v varchar(20));"
      "INSERT INTO a VALUES (1, 'one'), (2, 'two');"
      "CREATE TABLE b (id int CONSTRAINT b_key PRIMARY KEY, c text, u varchar(10) "
      "CONSTRAINT b_u UNIQUE);"
      "INSERT INTO b VALUES (1, 'lob one', 'u1'), (2, NULL, 'u2');"
      "CREATE TABLE \"x y\" (n int, w bytea, f boolean);"
      "INSERT INTO \"x y\" VALUES (1, '\\x0102', true), (2, NULL, false);"
      "CREATE TABLE \"x-y\" (n int CONSTRAINT xy_key PRIMARY KEY, m int);"
      "CREATE INDEX xy_m ON \"x-y\" (m);"
      "INSERT INTO \"x-y\" VALUES (1, 10), (2, NULL)";

// Two cases over several_tables. The first cycles overwrite, overwrite, merge (1), skip (2),
// overwrite and merge with update (4), each step expecting all four Oracle tables; a table with no
// rows given must equal its source's current rows and keys. The second kills an overwrite at b's
// second insert, then overwrites again.
TEST_F(kestrun_rerun, plain_re_runs_of_several_tables_in_every_mode)
{
    // every table as its source has it
    const std::vector<dest_table> as_source{
        {"a", "a"}, {"b", "b"}, {"x_y", "\"x y\""}, {"x_y00000", "\"x-y\""}};
    // The report of a run that converts all four tables with two records each; table() takes the
    // source name as SQL spells it ("x y"), not the Oracle name x_y.
    const strings lines_of_first_run{table("a", 2), table("b", 2), table("x y", 2),
                                     table("x-y", 2)};
    // a merge into the keyless table adds its rows again
    const auto added_to = [](int held) {
        // Only the held count varies; the added count stays 2. Both merges pass 2: an overwrite
        // had just left two rows in x_y, and each merge doubles them to four.
        return "x y: 2 records were added to the " + std::to_string(held)
               + " rows the Oracle table held, not merged: it has no primary or unique key to "
                 "find their rows by";
    };

    // The skip step expects exactly what the merge left, a as its old values included, and a
    // report with only the database line. The overwrite after it counts b as 3 and x-y as 1, the
    // source after the merge's changes. In the stopped case the destination lists only a and b, b
    // holding its first row; "x y" and "x-y" are not yet created, and the expected exit code is
    // 128 plus the signal number.
    run_cases({
        {"plain re-runs in every mode",
         several_tables,
         {
             {"the first run", "", 0, 0, report(4, lines_of_first_run), as_source},
             {"overwrite again", "", 0, 0, report(4, lines_of_first_run), as_source},
             {"a merge keeps the old values and the rows the source lost, adds new rows; a "
              "keyless table doubles",
              "UPDATE a SET v = 'ONE' WHERE id = 1; INSERT INTO b VALUES (3, 'lob three', 'u3');"
              "DELETE FROM \"x-y\" WHERE n = 2",
              1,
              255,
              report(4, {table("a", 2), table("b", 3), table("x y", 2), "Error:", added_to(2),
                        table("x-y", 1)}),
              {{"a", "a", strings{"1\tone", "2\ttwo"}},
               {"b", "b"},
               {"x_y", "\"x y\"", strings{"1\t0102\t1", "2\t~\t0", "1\t0102\t1", "2\t~\t0"}},
               {"x_y00000", "\"x-y\"", strings{"1\t10", "2\t~"}}}},
             {"skip leaves every table as it is", "UPDATE a SET v = 'TWO' WHERE id = 2", 2, 0,
              report(4, {}),
              {{"a", "a", strings{"1\tone", "2\ttwo"}},
               {"b", "b"},
               {"x_y", "\"x y\"", strings{"1\t0102\t1", "2\t~\t0", "1\t0102\t1", "2\t~\t0"}},
               {"x_y00000", "\"x-y\"", strings{"1\t10", "2\t~"}}}},
             {"overwrite makes every table the source's again", "", 0, 0,
              report(4, {table("a", 2), table("b", 3), table("x y", 2), table("x-y", 1)}),
              as_source},
             {"merge with update writes the changes of every table",
              "UPDATE a SET v = v || '+'; UPDATE b SET c = c || '+', u = 'v1' WHERE id = 1;"
              "UPDATE \"x-y\" SET m = 11 WHERE n = 1; INSERT INTO \"x-y\" VALUES (3, 30)", 4,
              255,
              report(4, {table("a", 2), table("b", 3), table("x y", 2), "Error:", added_to(2),
                         table("x-y", 2)}),
              {{"a", "a"},
               {"b", "b"},
               {"x_y", "\"x y\"", strings{"1\t0102\t1", "2\t~\t0", "1\t0102\t1", "2\t~\t0"}},
               {"x_y00000", "\"x-y\""}}},
         }},
        {"an overwrite stopped in a table, then run again",
         several_tables,
         {
             {"stopped at the second row of b", "", 0, 128 + SIGKILL,
              report(4, {table("a", 2), table("b", 2)}),
              {{"a", "a"}, {"b", "b", strings{"1\tlob one\tu1"}}},
              "2:INSERT INTO \"b\"*"},
             {"overwrite again", "", 0, 0, report(4, lines_of_first_run), as_source},
         }},
    });
}

// The user's table app_orders, made through oracle_change before the second run, refers to
// customers. The overwrite, stopped by SIGTERM at its second insert into customers, must already
// have printed the dropped foreign key. The third run expects app_orders still there, empty and
// keyless, since nothing recreates the constraint.
TEST_F(kestrun_rerun, a_stopped_overwrite_has_named_the_foreign_keys_its_drop_took)
{
    // The lines printed for a foreign key of another table that was removed when customers was
    // dropped.
    const strings dropped{"Error:", "customers: Foreign key fk_orders_cust of table app_orders "
                                    "was dropped with the table it refers to and is not created "
                                    "again: restore it after the run"};
    // In the stopped run the foreign-key lines come before customers' table line, so the report
    // names the key even though the run never finishes.
    strings stopped_report = dropped;
    stopped_report.push_back(table("customers", 3));
    // the user's own table, which refers to the converted one
    const dest_table app_orders{"app_orders", "", strings{}, strings{}};
    // The second step fills every field up to oracle_change. stop_signal SIGTERM gives the
    // expected 128 + SIGTERM, and "2:" holds at the second statement matching the pattern, leaving
    // customers with row 1 alone.
    run_cases({
        {"the user's foreign key, then an overwrite stopped by SIGTERM at row 2",
         "CREATE TABLE customers (id int PRIMARY KEY, name varchar(20));"
         "INSERT INTO customers VALUES (1, 'ann'), (2, 'bob'), (3, 'cy')",
         {
             {"the first run", "", 0, 0, report(1, {table("customers", 3)}),
              {{"customers", "customers"}}},
             {"stopped at its second row",
              "",
              0,
              128 + SIGTERM,
              report(1, stopped_report),
              {{"customers", "customers", strings{"1\tann"}}, app_orders},
              "2:INSERT*INTO \"customers\"*",
              SIGTERM,
              "",
              {},
              "CREATE TABLE \"app_orders\" (\"id\" NUMBER, \"cust\" NUMBER CONSTRAINT "
              "\"fk_orders_cust\" REFERENCES \"customers\"(\"id\"));\n"},
             {"overwrite again: nothing refers to it any more", "", 0, 0,
              report(1, {table("customers", 3)}), {{"customers", "customers"}, app_orders}},
         }},
    });
}

// Three cases over a table t with a primary key, a unique key and a plain index. The first stops
// before the keys exist and runs every merge mode over the keyless table. The other two make
// Oracle refuse one key or the index during an overwrite, then merge.
TEST_F(kestrun_rerun, a_table_left_without_its_keys_is_reported_by_every_merge)
{
    // Row 2 has NULL in c and row 3 NULL in u and n, so the expected rows carry "~" in those
    // places.
    const std::string source = "CREATE TABLE t (id int PRIMARY KEY, u varchar(20) UNIQUE, n int, "
                               "c text);"
                               "CREATE INDEX t_n ON t (n);"
                               "INSERT INTO t VALUES (1, 'a', 10, 'x'), (2, 'b', 20, NULL), "
                               "(3, NULL, NULL, 'z')";
    // The source names neither key, so PostgreSQL's default names t_pkey and t_u_key are the ones
    // a merge must report.
    const std::string pkey_missing = "t: Primary key t_pkey (id) of the source table is missing "
                                     "in the Oracle table: the merge cannot find the rows of an "
                                     "earlier run by it";
    const std::string unique_missing = "t: Unique key t_u_key (u) of the source table is missing "
                                       "in the Oracle table: the merge cannot find the rows of an "
                                       "earlier run by it";
    // t's rows in the destination's form: tab-separated, NULL as "~".
    const strings rows{"1\ta\t10\tx", "2\tb\t20\t~", "3\t~\t~\tz"};
    // After the merge has filled the empty table, merge with update adds the three records again
    // (6 rows), and the mode 3 run adds them once more (9 rows, thrice).
    strings twice = rows;
    twice.insert(twice.end(), rows.begin(), rows.end());
    strings thrice = twice;
    thrice.insert(thrice.end(), rows.begin(), rows.end());
    // Keys as oracle_keys lists them when the unique key was refused: the primary key constraint
    // and its own unique index.
    const strings pkey_only{"t_pkey\tP", "t_pkey\tUNIQUE"};
    // Keys when only the plain index t_n was refused: both constraints and their indexes, but no
    // t_n NONUNIQUE entry.
    const strings without_index{"t_pkey\tP", "t_pkey\tUNIQUE", "t_u_key\tU", "t_u_key\tUNIQUE"};
    const std::string refused
        = ": ORA-01653: unable to extend table SCOTT.t by 128 in tablespace USERS";
    // The first step holds at the first ALTER TABLE adding the primary key, so t exists with no
    // rows, no keys and no table line. In the refusal cases stop_at stays "" and SIGKILL is only
    // filler to reach faults. The overwrite then exits 255 without a table line, reports all three
    // records unwritten, and leaves t empty.
    run_cases({
        {"a run stopped between CREATE TABLE and its keys",
         source,
         {
             {"stopped at the primary key", "", 0, 128 + SIGKILL, report(1, {}),
              {{"t", "t", strings{}, strings{}}}, "1:ALTER TABLE*PRIMARY KEY*"},
             {"a merge fills the table and names both keys", "", 1, 255,
              report(1, {table("t", 3), "Error:", pkey_missing, "Error:", unique_missing}),
              {{"t", "t", std::nullopt, strings{}}}},
             {"so does merge with update, which adds the rows again", "", 4, 255,
              report(1, {table("t", 3), "Error:", pkey_missing, "Error:", unique_missing,
                         "Error:", "t: 3 records were added to the 3 rows the Oracle table "
                                   "held, not merged: it has no primary or unique key to find "
                                   "their rows by"}),
              {{"t", "t", twice, strings{}}}},
             {"so does a run that keeps the table and reports failing records", "", 3, 255,
              report(1, {table("t", 3), "Error:", pkey_missing, "Error:", unique_missing}),
              {{"t", "t", thrice, strings{}}}},
             {"an overwrite makes the table whole", "", 0, 0, report(1, {table("t", 3)}),
              {{"t", "t"}}},
         }},
        {"Oracle refuses the unique key",
         source,
         {
             {"the key's name is said", "", 0, 255,
              report(1, {"Error:", "t: Index t_u_key was not created" + refused,
                         "Error:", "t: 3 of 3 records were not written"}),
              {{"t", "t", strings{}, pkey_only}}, "", SIGKILL, "1653:ALTER TABLE*UNIQUE*"},
             {"a merge names the key the table lacks", "", 1, 255,
              report(1, {table("t", 3), "Error:", unique_missing}),
              {{"t", "t", std::nullopt, pkey_only}}},
         }},
        {"Oracle refuses a plain index",
         source,
         {
             {"the index's name is said", "", 0, 255,
              report(1, {"Error:", "t: Index t_n was not created" + refused,
                         "Error:", "t: 3 of 3 records were not written"}),
              {{"t", "t", strings{}, without_index}}, "", SIGKILL, "1653:CREATE INDEX*"},
             {"a merge needs no word about a plain index", "", 1, 0, report(1, {table("t", 3)}),
              {{"t", "t", std::nullopt, without_index}}},
         }},
    });
}

// Two tables, where b's c is text holding the large object. A fault on the COMMIT of b's record 2
// is expected to leave b's records 1 and 3 changed and a entirely updated. A kill at the second
// SELECT ... FOR UPDATE on b is expected to leave record 1 with its new long value while records 2
// and 3 keep the previous run's values.
TEST_F(kestrun_rerun, merge_with_update_commits_each_record_with_its_large_objects)
{
    // b has a large object: its first record meets the row of the first run as a's do, and
    // the failure of one of its records undoes nothing of a's or of its other records
    const std::vector<dest_table> as_source{{"a", "a"}, {"b", "b"}};
    // longer than a literal holds: the update writes it through its locator
    std::string long_value;
    // 1000 copies of "lob1-changed" (12000 characters), what repeat(c, 1000) makes of b's row 1
    // after the earlier runs wrote "lob1-changed" there.
    for (int i = 0; i < 1000; ++i)
        long_value += "lob1-changed";
    // After the failed commit, a is compared with its source, whose "+" update must be in Oracle.
    // Only b's row 2 keeps "lob2" without "-changed", and the report names that record alone: 1 of
    // 3 records not written.
    run_cases({
        {"merge with update over a table with a large object",
         "CREATE TABLE a (id int PRIMARY KEY, v varchar(20));"
         "INSERT INTO a VALUES (1, 'one'), (2, 'two');"
         "CREATE TABLE b (id int PRIMARY KEY, c text);"
         "INSERT INTO b VALUES (1, 'lob1'), (2, 'lob2'), (3, 'lob3')",
         {
             {"the first run", "", 0, 0, report(2, {table("a", 2), table("b", 3)}), as_source},
             {"the updates of a arrive", "UPDATE a SET v = v || '-changed'", 4, 0,
              report(2, {table("a", 2), table("b", 3)}), as_source},
             {"the commit of b's record 2 fails: that record alone is named and keeps its row",
              "UPDATE a SET v = v || '+'; UPDATE b SET c = c || '-changed'", 4, 255,
              report(2, {table("a", 2), table("b", 3), "Error:",
                         "b, record #2: ORA-02091: message 2091 not found", "Error:",
                         "b: 1 of 3 records were not written"}),
              {{"a", "a"},
               {"b", "b", strings{"1\tlob1-changed", "2\tlob2", "3\tlob3-changed"}}},
              "", SIGKILL, "2091:COMMIT*UPDATE \"b\" *WHERE \"id\"=2*"},
             {"run again", "", 4, 0, report(2, {table("a", 2), table("b", 3)}), as_source},
             {"killed while b's record 2 is written: the records before it keep their update",
              "UPDATE a SET v = v || '#'; UPDATE b SET c = repeat(c, 1000)", 4, 128 + SIGKILL,
              report(2, {table("a", 2), table("b", 3)}),
              {{"a", "a"},
               {"b", "b", strings{"1\t" + long_value, "2\tlob2-changed",
                                  "3\tlob3-changed"}}},
              "2:SELECT*FROM \"b\"*FOR UPDATE*"},
             {"run again after the stop", "", 4, 0, report(2, {table("a", 2), table("b", 3)}),
              as_source},
         }},
    });
}

// tables whose generated names depend on each other ("x y" is x_y, "x-y" x_y00000): a table
// added or dropped between two runs moves the names the rules give, but every source table
// keeps the Oracle table an earlier run made for it, in every mode
static const std::string names_that_meet
    = "CREATE TABLE \"x y\" (n int CONSTRAINT k1 PRIMARY KEY, v text);"
      "INSERT INTO \"x y\" VALUES (1, 'x y one'), (2, 'x y two');"
      "CREATE TABLE \"x-y\" (n int CONSTRAINT k2 PRIMARY KEY, v text);"
      "INSERT INTO \"x-y\" VALUES (11, 'x-y one'), (12, 'x-y two')";

// For modes 0, 1, 2 and 4, one case adds "x!y" and runs twice, and another drops "x y" and runs
// once. Every surviving source table must keep its first-run Oracle name, and the new table gets
// the next free name, x_y00001.
TEST_F(kestrun_rerun, a_table_added_or_dropped_leaves_every_other_table_its_oracle_table)
{
    // The two Oracle names the first overwrite gives; every case starts from this run.
    const std::vector<dest_table> first{{"x_y", "\"x y\""}, {"x_y00000", "\"x-y\""}};
    const rerun_step first_run{"the first run", "", 0, 0,
                               report(2, {table("x y", 2), table("x-y", 2)}), first};
    // "x!y" sorts between the two and would take x_y00000 by the rules alone
    const std::string add = "CREATE TABLE \"x!y\" (n int CONSTRAINT k3 PRIMARY KEY, v text);"
                            "INSERT INTO \"x!y\" VALUES (21, 'x!y one');"
                            "UPDATE \"x-y\" SET v = 'x-y ONE' WHERE n = 11;"
                            "INSERT INTO \"x-y\" VALUES (13, 'x-y three')";
    // without "x y" the rules would give "x-y" the name x_y
    const std::string drop = "DROP TABLE \"x y\"; UPDATE \"x-y\" SET v = 'x-y ONE' WHERE n = 11;"
                             "INSERT INTO \"x-y\" VALUES (13, 'x-y three')";
    // Once "x y" is dropped from the source, x_y is compared like a user's table: the first run's
    // rows and k1's constraint and index, given explicitly.
    const dest_table old_x_y{"x_y", "", strings{"1\tx y one", "2\tx y two"},
                             strings{"k1\tP", "k1\tUNIQUE"}};
    // the rows of "x-y" the merge keeps: the old value of row 11
    const strings merged{"11\tx-y one", "12\tx-y two", "13\tx-y three"};
    // In skip mode x_y00000 keeps the first run's two rows, ignoring the update and insert; its
    // keys are still compared with "x-y"'s k2.
    const dest_table old_x_dash_y{"x_y00000", "\"x-y\"", strings{"11\tx-y one", "12\tx-y two"}};

    // Overwrite and merge with update expect x_y00000 to match the changed source. A merge expects
    // merged (old row 11, new row 13), and skip expects old_x_dash_y.
    std::vector<rerun_case> cases;
    for (const int mode : {0, 1, 2, 4}) {
        const std::string in_mode = " in mode " + std::to_string(mode);
        // the table added is always new: every mode creates it
        dest_table x_dash_y = mode == 0 || mode == 4 ? dest_table{"x_y00000", "\"x-y\""}
                              : mode == 1 ? dest_table{"x_y00000", "\"x-y\"", merged}
                                          : old_x_dash_y;
        // the skip mode converts only the table it does not find
        const strings changed_x_dash_y = mode == 2 ? strings{} : strings{table("x-y", 3)};
        // Report lines follow the source names' byte order: "x y", then "x!y", then "x-y". In skip
        // mode only the new "x!y" is converted.
        const strings added_report
            = mode == 2 ? strings{table("x!y", 1)}
                        : strings{table("x y", 2), table("x!y", 1), table("x-y", 3)};
        // The repeated run expects the same tables; in skip mode its report has only the database
        // line, since all three Oracle tables now exist.
        cases.push_back({"x!y added" + in_mode,
                         names_that_meet,
                         {first_run,
                          {"x!y added, run" + in_mode, add, mode, 0, report(3, added_report),
                           {{"x_y", "\"x y\""}, x_dash_y, {"x_y00001", "\"x!y\""}}},
                          {"the same run again" + in_mode, "", mode, 0,
                           report(3, mode == 2 ? strings{} : added_report),
                           {{"x_y", "\"x y\""}, x_dash_y, {"x_y00001", "\"x!y\""}}}}});
        // With "x y" gone the report counts 1 table; skip mode converts nothing, so
        // changed_x_dash_y is empty.
        cases.push_back({"x y dropped" + in_mode,
                         names_that_meet,
                         {first_run,
                          {"x y dropped, run" + in_mode, drop, mode, 0,
                           report(1, changed_x_dash_y), {old_x_y, x_dash_y}}}});
    }
    run_cases(cases);
}

// a column dropped or added whose generated name met another one's: a and A of one table are
// a and A00000 in Oracle; every merge writes A's values into A00000, whichever columns the
// source has now, and a column that now has the name A00000 gets no column of another's
TEST_F(kestrun_rerun, a_column_added_or_dropped_keeps_every_other_column_its_oracle_column)
{
    // Source columns a and "A" are a and A00000 in Oracle, so each row reads id, a's value, A's
    // value.
    const std::string source = "CREATE TABLE t (id int CONSTRAINT t_k PRIMARY KEY, a int, "
                               "\"A\" int); INSERT INTO t VALUES (1, 10, 100), (2, 20, 200)";
    // The primary key t_k as a constraint plus the unique index Oracle builds for it.
    const strings keys{"t_k\tP", "t_k\tUNIQUE"};
    const dest_table first{"t", "t", strings{"1\t10\t100", "2\t20\t200"}, keys};
    const rerun_step first_run{"the first run", "", 0, 0, report(1, {table("t", 2)}), {first}};
    // After the drop the source has id and A, so the new row 3 has no a value; Oracle's a column
    // gets NULL there ("3\t~\t300").
    const std::string drop
        = "ALTER TABLE t DROP COLUMN a; UPDATE t SET \"A\" = 101 WHERE id = 1;"
          "INSERT INTO t VALUES (3, 300)";
    // Adds a source column named A00000, updates row 1 and inserts row 3 with all four columns.
    // A's values go to Oracle's A00000; the source A00000's values (7 and 8) appear nowhere in the
    // expected rows.
    const std::string add = "ALTER TABLE t ADD COLUMN \"A00000\" int; UPDATE t SET \"A\" = 101,"
                            " \"A00000\" = 7 WHERE id = 1; INSERT INTO t VALUES (3, 30, 300, 8)";
    // Lines expected for the source column A00000, which has no Oracle column of its own; they
    // make the run exit 255.
    const strings not_written{"Error:",
                              "t: Column A00000 has no column in the Oracle table: its values "
                              "were not written"};
    // Builds the expected destination, t alone, from the given rows and the fixed keys.
    const auto after = [&](const strings& rows) {
        return std::vector<dest_table>{{"t", "t", rows, keys}};
    };
    // The error lines come after t's table line.
    strings added_report{table("t", 3)};
    added_report.insert(added_report.end(), not_written.begin(), not_written.end());
    // A merge keeps row 1's old A value 100, while merge with update writes 101; every case has
    // row 3 added.
    run_cases({
        {"a dropped, merge",
         source,
         {first_run,
          {"a dropped, merge", drop, 1, 0, report(1, {table("t", 3)}),
           after({"1\t10\t100", "2\t20\t200", "3\t~\t300"})}}},
        {"a dropped, merge with update",
         source,
         {first_run,
          {"a dropped, merge with update", drop, 4, 0, report(1, {table("t", 3)}),
           after({"1\t10\t101", "2\t20\t200", "3\t~\t300"})}}},
        {"A00000 added, merge",
         source,
         {first_run,
          {"A00000 added, merge", add, 1, 255, report(1, added_report),
           after({"1\t10\t100", "2\t20\t200", "3\t30\t300"})}}},
        {"A00000 added, merge with update",
         source,
         {first_run,
          {"A00000 added, merge with update", add, 4, 255, report(1, added_report),
           after({"1\t10\t101", "2\t20\t200", "3\t30\t300"})}}},
    });
}

// the source drops a and adds A: the column that records a is not A's, whose values are named
// as unwritten, in both merges
TEST_F(kestrun_rerun, a_column_replaced_by_one_of_another_case_is_not_written_into_the_old_one)
{
    // A source with one data column a, which the replace step drops.
    const std::string source = "CREATE TABLE t (id int CONSTRAINT t_k PRIMARY KEY, a int);"
                               "INSERT INTO t VALUES (1, 10), (2, 20)";
    const strings keys{"t_k\tP", "t_k\tUNIQUE"};
    // Each row's A becomes 5, and the new row 3 gets A = 30. A has no Oracle column, so Oracle's a
    // keeps 10 and 20 and gets NULL for row 3.
    const std::string replace = "ALTER TABLE t DROP COLUMN a; ALTER TABLE t ADD COLUMN \"A\" int;"
                                "UPDATE t SET \"A\" = 5; INSERT INTO t VALUES (3, 30)";
    // The first run's t is compared with the source's own rows and keys.
    const rerun_step first_run{"the first run", "", 0, 0, report(1, {table("t", 2)}),
                               {{"t", "t"}}};
    std::vector<rerun_case> cases;
    // One case for each merge mode; both expect the same rows, report and exit code 255.
    for (const int mode : {1, 4})
        cases.push_back(
            {"a replaced by A, mode " + std::to_string(mode),
             source,
             {first_run,
              {"a replaced by A, merge", replace, mode, 255,
               report(1, {table("t", 3), "Error:",
                          "t: Column A has no column in the Oracle table: its values were not "
                          "written"}),
               {{"t", "t", strings{"1\t10", "2\t20", "3\t~"}, keys}}}}});
    // Each case starts from an empty source and an empty Oracle schema.
    run_cases(cases);
}
