/*
 * Checks how a conversion run reads a profile and how it combines the profile with command-line
 * options: table lists given by a profile and by a table file, named queries, later options
 * overriding earlier ones, and the refusal of profiles with repeated keys, near-miss key or
 * section names, keys in the wrong section, non-UTF-8 bytes or a password given twice. Each case
 * writes a profile through the fixture, runs the program on the default port, and checks the exit
 * code (0 or 255), the exact standard output, and which tables the Oracle side then holds. Refused
 * cases also expect an empty standard error and no table written or changed, so a refusal must
 * come before any conversion starts.
 */
#include "agent_fixture.hpp"

#include <string>
#include <vector>

using strings = std::vector<std::string>;

// Selects one table in the profile and one in a table file, and gives the two options in both
// orders; both tables must be converted whichever comes first.
TEST_F(kestrun_profile, profile_and_table_list_convert_both_lists_in_either_order)
{
    // The table other is selected by neither list, so its absence from the Oracle side shows that
    // only the listed names were converted.
    pg.exec("CREATE TABLE p1 (id int); CREATE TABLE t1 (id int); CREATE TABLE other (id int)");
    const std::string p = "--profile=" + profile("p.qlx", generic(), "p1");
    const std::string list = "--tab_file=" + dir.write("a.txt", "t1\n");
    struct order_case {
        std::vector<std::string> args;
        int tables;
    };
    // The number handed to database_line differs with the order: 2 when the table file comes
    // first, 1 when the profile comes first. Both orders still convert the same two tables.
    const order_case cases[] = {{{list, p}, 2}, {{p, list}, 1}};
    for (const order_case& c : cases) {
        const kestrun_result r = run_default_port(c.args);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        // with the schema in the names, a name without one is the table of schema public
        EXPECT_EQ(r.out, database_line(c.tables) + table_line("public.p1", 0)
                             + table_line("public.t1", 0));
        // On the Oracle side the schema and table are joined by an underscore, so public.p1
        // becomes public_p1.
        EXPECT_EQ(oracle_tables(), (strings{"public_p1", "public_t1"}));
    }
}

// The same table name selected once as a whole table and once with a query, or with two different
// queries, would leave only one of them converted. The test expects a refusal before anything is
// written.
TEST_F(kestrun_profile, name_selected_as_a_table_and_with_a_query_is_refused)
{
    pg.exec("CREATE TABLE orders (id int); INSERT INTO orders VALUES (1), (2)");
    const std::string query = "--profile="
                              + profile("q.qlx", generic(), "orders=SELECT id FROM orders WHERE id = 1");
    const std::string other_query
        = "--profile=" + profile("o.qlx", generic(), "orders=SELECT id FROM orders");
    // The bare name orders, with no query, in a profile rather than a table file.
    const std::string bare = "--profile=" + profile("b.qlx", generic(), "orders");
    const std::string list = "--tab_file=" + dir.write("a.txt", "orders\n");
    const std::string both_ways = "Table 'orders' is selected both as a whole table and with a "
                                  "query: only one of them would be converted. Please give the "
                                  "query a name of its own.";
    const std::string two_queries = "Table 'orders' is selected with two different queries: only "
                                    "one of them would be converted. Please give each query a "
                                    "name of its own.";
    // the name as the run keys it: the same with and without the schema option
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{list, query}, both_ways},
        {{query, list}, both_ways},
        {{bare, query}, both_ways},
        {{query, bare}, both_ways},
        {{"--no_schema", query, list}, both_ways},
        {{query, other_query}, two_queries},
    };
    // Every refused combination must exit with 255, put the message on standard output after an
    // Error: line, leave standard error empty and create no table; c.args[0] labels the failing
    // case.
    for (const auto& c : cases) {
        const kestrun_result r = run_default_port(c.args);
        EXPECT_EQ(r.exit_code, 255) << c.args[0];
        EXPECT_EQ(r.out, "Error:\n" + c.message + "\n") << c.args[0];
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(oracle_tables(), strings{});
    }

    // one query asked for twice is still one table
    const kestrun_result r = run_default_port({query, query});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // The query keeps only id = 1, so the table named after it holds one row, not two.
    EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"orders\";"), strings{"1"});
    // Dropped so that the distinct cases below count rows in tables of their own making.
    ora.sql("DROP TABLE \"orders\";\n");

    // other names, the schema-qualified one included, are other tables
    struct distinct_case {
        std::string list;
        std::string query_name;
        std::string table;
    };
    // In the first case the query's name, first, differs from the listed table, giving first (1
    // row) and public_orders (2 rows). In the second case the list names public.orders and the
    // query is named orders, and these are also two names.
    const distinct_case distinct[] = {{"orders", "first", "public_orders"},
                                      {"public.orders", "orders", "public_orders"}};
    for (const distinct_case& c : distinct) {
        const std::string p = "--profile="
                              + profile("d.qlx", generic(),
                                        c.query_name + "=SELECT id FROM orders WHERE id = 1");
        // d.txt is written again on each pass, so each run reads only its own case's list.
        const kestrun_result r = run_default_port({p, "--tab_file=" + dir.write("d.txt", c.list)});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"" + c.query_name + "\";"), strings{"1"});
        EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"" + c.table + "\";"), strings{"2"});
    }

    // a query named as the table a bare name stands for keeps that name, and the table is
    // still converted, under the name it was given
    for (const std::string& t : oracle_tables())
        ora.sql("DROP TABLE \"" + t + "\";\n");
    // The query is named public.orders, which is what the bare name orders in the table file
    // stands for.
    const std::string p = "--profile="
                          + profile("e.qlx", generic(),
                                    "public.orders=SELECT id FROM orders WHERE id = 1");
    // The expected result: public_orders holds the query's single row, and the whole table, with
    // its 2 rows, lands in a table called orders.
    const kestrun_result both = run_default_port({p, "--tab_file=" + dir.write("e.txt", "orders")});
    EXPECT_EQ(both.exit_code, 0) << both.out << both.err;
    EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"public_orders\";"), strings{"1"});
    EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"orders\";"), strings{"2"});
}

// Options given after the profile override its source settings, and options given before are
// overridden by it. The server passwords come only from the profile.
TEST_F(kestrun_profile, later_options_override_the_profile_and_server_options_are_ignored)
{
    // A second source database, so the output shows which --src was finally used.
    test_pg_database other{"ks_other"};
    pg.exec("CREATE TABLE from_profile (id int)");
    other.exec("CREATE TABLE from_option (id int)");
    // no schema=1 keeps the Oracle names bare (from_option, not public_from_option), and the empty
    // selection converts the whole source database.
    const std::string p = "--profile=" + profile("p.qlx", generic() + "\r\nno schema=1", "");

    // the profile's servers stand: a wrong password after it has no effect
    kestrun_result r = run_default_port({p, "--src=" + other.name(), "--oraclp=wrong", "--posgsp=wrong"});
    // --src given after the profile won, because only the other database's table was converted,
    // and the wrong passwords did not stop the run.
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(oracle_tables(), strings{"from_option"});

    // Here the profile comes after --src, so its own source is used. --mode=2 after it leaves
    // from_option, kept from the first run, in place.
    r = run_default_port({"--src=" + other.name(), p, "--mode=2"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(oracle_tables(), (strings{"from_option", "from_profile"}));
}

// A query entry is converted under its own name, but only whole tables count toward the total on
// the database line.
TEST_F(kestrun_profile, query_entry_is_converted_outside_the_table_total)
{
    pg.exec("CREATE TABLE t (id int, v text); INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    // Two lines of the selection, separated by CRLF: the query big, then the bare table t.
    const std::string p =
        "--profile=" + profile("q.qlx", generic(), "big=SELECT id, v FROM t WHERE id > 1\r\nt");
    const kestrun_result r = run_default_port({p});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // big gets ids 2 and 3, so 2 rows, and t gets all 3. database_line(1) counts only t.
    EXPECT_EQ(r.out, database_line(1) + table_line("big", 2) + table_line("public.t", 3));
    // The oracle helper returns one string per row with the columns joined by tabs. ORDER BY 1
    // fixes the row order.
    EXPECT_EQ(oracle("SELECT \"id\", \"v\" FROM \"big\" ORDER BY 1;"), (strings{"2\tb", "3\tc"}));
}

TEST_F(kestrun_profile, a_failed_query_named_like_a_table_is_not_given_the_tables_count)
{
    // the query's rows could not be counted: the table of its name has other ones
    pg.exec("CREATE TABLE t (id int); INSERT INTO t VALUES (1), (2), (3)");
    // The query's name t equals the table's name, and no schema keeps it as plain t.
    const std::string p = "--profile=" + profile("q.qlx", generic() + "\r\nno schema=1",
                                                 "t=SELECT nosuch FROM t");
    const kestrun_result r = run_default_port({p});
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    const strings out = lines_of(r.out);
    // Five lines are expected: two before the failure, the line that reports the query's source
    // error, and the two-line Error block.
    ASSERT_EQ(out.size(), 5u) << r.out;
    // rfind with position 0 only matches at the start, so this checks that line three begins with
    // the query's name.
    EXPECT_EQ(out[2].rfind("t: ", 0), 0u) << r.out;
    EXPECT_NE(out[2].find("column \"nosuch\" does not exist"), std::string::npos) << r.out;
    // The report must say the row count could not be read, rather than borrowing the 3 rows of
    // table t.
    EXPECT_EQ(out[3] + "\n" + out[4],
              "Error:\nt: None of its records were written (their number could not be read)");
    EXPECT_EQ(oracle_tables(), strings{});
}

// An empty --pgport= must not be taken as a port value; the connection then uses the client
// library's default.
TEST_F(kestrun_profile, empty_postgresql_port_leaves_the_port_to_the_client_library)
{
    pg.exec("CREATE TABLE t (id int)");
    std::vector<std::string> args = ora_args();
    for (const std::string& a : pg_args())
        args.push_back(a.rfind("--pgport=", 0) == 0 ? std::string("--pgport=") : a);
    // Without --no_schema the expected table would be public_t rather than t.
    args.push_back("--no_schema");
    const kestrun_result r = run_default_port(args);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(oracle_tables(), strings{"t"});
}

TEST_F(kestrun_profile, a_query_whose_column_names_repeat_is_written_to_each_column)
{
    // a join's two id columns: the second gets a generated name, at the first run and in a
    // merge into the table it made
    pg.exec("CREATE TABLE a (id int, v int); INSERT INTO a VALUES (1, 10);"
            "CREATE TABLE b (id int, w int); INSERT INTO b VALUES (1, 20)");
    // The query yields the columns id, id, v: a.id = 1 and b.id + 1 = 2 share the name id.
    const std::string p = "--profile="
                          + profile("p.qlx", generic(),
                                    "j=SELECT a.id, b.id + 1 AS id, a.v FROM a JOIN b USING (id)");
    // Mode 0 creates the table j on the first run.
    EXPECT_EQ(run_default_port({p, "--mode=0"}).exit_code, 0);
    // the table has no key: the merge adds the row again and says so
    const kestrun_result r = run_default_port({p, "--mode=1"});
    // The merge run exits with 255 because, with no key, it could only append.
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    EXPECT_NE(r.out.find("Error:\nj: 1 records were added to the 1 rows the Oracle table held, "
                         "not merged"),
              std::string::npos)
        << r.out;
    // Each row reads 1, 2, 10, so the two id values went to separate columns. The row appears
    // twice because the merge appended it.
    EXPECT_EQ(oracle("SELECT * FROM \"j\";"), (strings{"1\t2\t10", "1\t2\t10"}));
}

// The app schema comes first on the database's search path. It holds functions and an = operator
// on oid that return fixed or false results, plus label, which exists only there.
TEST_F(kestrun_profile, the_databases_search_path_steers_only_the_users_own_query)
{
    // lookalikes of the built-ins the reader and the catalogue queries use, found before the
    // catalogue on the database's path; label exists only there, for the user's query
    pg.exec("CREATE SCHEMA app;"
            "CREATE FUNCTION app.encode(bytea, text) RETURNS text LANGUAGE sql"
            " AS $$SELECT 'AAAA'::text$$;"
            "CREATE FUNCTION app.to_char(timestamp, text) RETURNS text LANGUAGE sql"
            " AS $$SELECT '01-01-2000 00:00:00 000'::text$$;"
            "CREATE FUNCTION app.isfinite(date) RETURNS bool LANGUAGE sql AS $$SELECT false$$;"
            "CREATE FUNCTION app.never(oid, oid) RETURNS bool LANGUAGE sql AS $$SELECT false$$;"
            "CREATE OPERATOR app.= (LEFTARG = oid, RIGHTARG = oid, FUNCTION = app.never);"
            "CREATE FUNCTION app.has_column_privilege(oid, smallint, text) RETURNS bool"
            " LANGUAGE sql AS $$SELECT false$$;"
            "CREATE FUNCTION app.label(int) RETURNS text LANGUAGE sql"
            " AS $$SELECT 'label ' || $1$$;"
            "CREATE TABLE public.t (id int PRIMARY KEY, b bytea, ts timestamp, d date);"
            "INSERT INTO public.t VALUES (1, '\\xdeadbeef', '2024-05-06 07:08:09', '1999-12-31');"
            "ALTER DATABASE \"" + pg.name() + "\" SET search_path = app, pg_catalog, public");
    // The user's query calls label unqualified, so the database's path must decide where it is
    // found.
    const std::string p = "--profile=" + profile("s.qlx", generic() + "\r\nno schema=1",
                                                 "q=SELECT label(id) AS l, b, ts, d FROM t\r\nt");
    const kestrun_result r = run_default_port({p});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // One row each for q and t, and only t counts toward the database total.
    EXPECT_EQ(r.out, database_line(1) + table_line("q", 1) + table_line("t", 1));
    // Oracle-side expressions that print the bytea and date-time columns as text for comparison.
    const std::string values = "\"b\", TO_CHAR(\"ts\", 'YYYY-MM-DD HH24:MI:SS'), "
                               "TO_CHAR(\"d\", 'YYYY-MM-DD')";
    // The real bytes, timestamp and date arrive, not the lookalikes' fixed AAAA and year-2000
    // text, so the reader did not resolve built-ins through app.
    EXPECT_EQ(oracle("SELECT \"id\", " + values + " FROM \"t\";"),
              strings{"1\tDEADBEEF\t2024-05-06 07:08:09\t1999-12-31"});
    // label 1 shows that the user's query did find app.label on the path.
    EXPECT_EQ(oracle("SELECT \"l\", " + values + " FROM \"q\";"),
              strings{"label 1\tDEADBEEF\t2024-05-06 07:08:09\t1999-12-31"});
    // the key came from the catalogue too
    EXPECT_EQ(oracle("SELECT constraint_type FROM user_constraints WHERE table_name = 't';"),
              strings{"P"});
}

// A key given two different values anywhere in the profile is refused before any connection or
// conversion. The message quotes both values in the order they appear.
TEST_F(kestrun_profile, profile_that_gives_one_key_two_values_is_refused_before_anything_runs)
{
    pg.exec("CREATE TABLE orders (id int); INSERT INTO orders VALUES (1), (2)");
    const std::string query = "orders=SELECT id FROM orders WHERE id = 1";
    // Closing text of every message; its leading quote ends the second quoted value.
    const std::string refused = "'. Please verify the profile.";
    const struct {
        std::string generic;
        std::string selected;
        std::string message;
    } cases[] = {
        {generic(), "orders\r\n" + query,
         "The profile gives the key 'orders' of the section [Selected Tables] two values: '' and "
         "'SELECT id FROM orders WHERE id = 1" + refused},
        {generic(), query + "\r\norders",
         "The profile gives the key 'orders' of the section [Selected Tables] two values: "
         "'SELECT id FROM orders WHERE id = 1' and '" + refused},
        {generic(), query + "\r\norders=SELECT id FROM orders",
         "The profile gives the key 'orders' of the section [Selected Tables] two values: "
         "'SELECT id FROM orders WHERE id = 1' and 'SELECT id FROM orders" + refused},
        {generic() + "\r\nmode=2\r\nmode=0", "orders",
         "The profile gives the key 'mode' of the section [Generic settings] two values: '2' and "
         "'0" + refused},
        // blanks around a digit are not part of it, so only the digit tells
        {generic() + "\r\nmode=2\r\nmode = 2\r\nmode = 0", "orders",
         "The profile gives the key 'mode' of the section [Generic settings] two values: '2' and "
         "' 0" + refused},
        // a name's blanks are its own
        {generic() + "\r\nsrc= " + pg.name(), "orders",
         "The profile gives the key 'src' of the section [Generic settings] two values: '"
             + pg.name() + "' and ' " + pg.name() + refused},
    };
    // Every case must exit with 255 with only the message on standard output and no table created.
    for (const auto& c : cases) {
        const std::string p = profile("two.qlx", c.generic, c.selected);
        const kestrun_result r = run_default_port({"--profile=" + p});
        EXPECT_EQ(r.exit_code, 255) << c.message;
        EXPECT_EQ(r.out, "Error:\n" + c.message + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(oracle_tables(), strings{});
    }

    // the same line twice says one thing
    const std::string p = profile("same.qlx", generic() + "\r\nmode=0\r\nmode=0", query + "\r\n" + query);
    const kestrun_result r = run_default_port({"--profile=" + p});
    // An identical line repeated, whether a setting or a query, is accepted as one entry.
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // 1 row: the repeated query, with id = 1, ran as one entry.
    EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"orders\";"), strings{"1"});

    // and so does a value of 0/1 or a digit with other blanks around it: skip keeps the table
    const std::string spaced
        = profile("spaced.qlx",
                  generic() + "\r\nmode=2\r\nmode = 2\r\nskip indexes=0\r\nskip indexes= 0 ",
                  "orders");
    // mode=2 next to mode = 2, and skip indexes=0 next to skip indexes= 0 , agree once the blanks
    // are set aside, so the run succeeds.
    const kestrun_result s = run_default_port({"--profile=" + spaced});
    EXPECT_EQ(s.exit_code, 0) << s.out << s.err;
    // Still only the row from the run above: mode 2 skipped the existing orders instead of
    // refilling it with 2 rows.
    EXPECT_EQ(oracle("SELECT \"id\" FROM \"orders\";"), strings{"1"});
}

TEST_F(kestrun_profile, profile_key_or_section_that_differs_from_a_known_one_in_case_is_refused)
{
    // Source tables named Mode and generic settings, used at the end to show that table names that
    // look like keys or sections are still plain names.
    pg.exec("CREATE TABLE orders (id int); INSERT INTO orders VALUES (1), (2);"
            "CREATE TABLE \"Mode\" (id int); CREATE TABLE \"generic settings\" (id int)");
    // A user table already on the Oracle side with rows 7 and 8; every refused case must leave it
    // exactly so.
    ora.sql("CREATE TABLE \"orders\" (\"id\" NUMBER);\n"
            "INSERT INTO \"orders\" VALUES (7);\nINSERT INTO \"orders\" VALUES (8);\n");
    // the profile of the fixture with one text replaced
    int written = 0;
    // Builds a fixture profile, then swaps the first occurrence of from for to. With both empty,
    // find returns 0 and the replace changes nothing, so the profile is used as built.
    const auto changed = [&](const std::string& generic, const std::string& from,
                             const std::string& to) {
        // ++written gives each case its own file name, so the case paths in the table below stay
        // distinct.
        const std::string path
            = profile("case" + std::to_string(++written) + ".qlx", generic, "orders");
        std::string text = test_read_file(path);
        const std::size_t at = text.find(from);
        // A from text that is not found is reported, and the file is written back unchanged.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return dir.write("case" + std::to_string(written) + ".qlx", text);
    };
    const std::string exactly
        = ": keys and section names are read exactly as written. Please verify the profile.";
    const std::string mode_key = "', which is not the key 'mode' of the section [Generic settings]";
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        // meant: skip; read as an unknown key, mode 0 would drop and refill the table
        {changed(generic() + "\r\nMode=2", "", ""),
         "Line 4 of the profile gives the key 'Mode" + mode_key + exactly},
        {changed(generic() + "\r\n  MODE = 2", "", ""),
         "Line 4 of the profile gives the key 'MODE" + mode_key + exactly},
        {changed(generic(), "[Oracle settings]\r\nuser=", "[Oracle settings]\r\nUser="),
         "Line 5 of the profile gives the key 'User', which is not the key 'user' of the section "
         "[Oracle settings]" + exactly},
        // read as an unknown section, every table of the database would be converted
        {changed(generic(), "[Selected Tables]", "[selected tables]"),
         "Line 8 of the profile names the section [selected tables], which is not the section "
         "[Selected Tables]" + exactly},
        {changed(generic(), "[Selected Tables]", "[ Selected Tables ]"),
         "Line 8 of the profile names the section [ Selected Tables ], which is not the section "
         "[Selected Tables]" + exactly},
        {changed(generic() + "\r\nmode=2", "[Generic settings]", "[generic settings]"),
         "Line 1 of the profile names the section [generic settings], which is not the section "
         "[Generic settings]" + exactly},
        // a no-break space pasted from a page is as near a miss
        {changed(generic() + "\r\nmode\xC2\xA0=2", "", ""),
         "Line 4 of the profile gives the key 'mode\xC2\xA0" + mode_key + exactly},
        // a header with more on its line is a key of the section above
        {changed(generic(), "[Selected Tables]", "[Selected Tables] ; the tables"),
         "Line 8 of the profile gives '[Selected Tables] ; the tables', which is not the section "
         "header [Selected Tables]: a section header is a line of its own. Please verify the "
         "profile."},
        {changed(generic(), "[Selected Tables]", "[Selected Tables]]"),
         "Line 8 of the profile names the section [Selected Tables]], which is not the section "
         "[Selected Tables]" + exactly},
        // the first such line of the file
        {changed(generic() + "\r\nMode=2", "[pgs settings]", "[PGS settings]"),
         "Line 4 of the profile gives the key 'Mode" + mode_key + exactly},
    };
    // Each near miss exits with 255, and the Oracle table orders keeps exactly its rows 7 and 8.
    for (const auto& c : cases) {
        const kestrun_result r = run_default_port({"--profile=" + c.path});
        EXPECT_EQ(r.exit_code, 255) << c.message;
        EXPECT_EQ(r.out, "Error:\n" + c.message + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(oracle_tables(), strings{"orders"});
        EXPECT_EQ(oracle("SELECT \"id\" FROM \"orders\" ORDER BY 1;"), (strings{"7", "8"}));
    }

    // table and query names are names, and sections that resemble none are still ignored
    const std::string names = dir.write(
        "names.qlx", test_read_file(profile("names.qlx", generic() + "\r\nno schema=1",
                                            "Mode\r\ngeneric settings"))
                         + "[Notes]\r\nmode=2\r\n[Available Queries]\r\nMode=SELECT 1\r\n");
    // Selects the tables Mode and generic settings, and appends an unknown [Notes] section with
    // mode=2 and an [Available Queries] entry named Mode. The test expects the run to succeed.
    const kestrun_result r = run_default_port({"--profile=" + names});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // Both selected tables are converted with 0 rows, so their names were read as names, not as a
    // key or a section.
    EXPECT_EQ(r.out, database_line(2) + table_line("Mode", 0) + table_line("generic settings", 0));
    // The blank in generic settings becomes an underscore on the Oracle side; orders, not
    // selected, remains.
    EXPECT_EQ(oracle_tables(), (strings{"Mode", "generic_settings", "orders"}));
}

// Tabs around keys, values and headers count as blanks. A known key outside its own section, or a
// tab or double blank inside a name, is refused.
TEST_F(kestrun_profile, a_tab_is_a_blank_and_a_key_in_another_section_is_refused)
{
    pg.exec("CREATE TABLE orders (id int); INSERT INTO orders VALUES (1), (2);"
            "CREATE TABLE other (id int)");
    ora.sql("CREATE TABLE \"orders\" (\"id\" NUMBER);\n"
            "INSERT INTO \"orders\" VALUES (7);\nINSERT INTO \"orders\" VALUES (8);\n");
    // the user's table as it was: every case below either skips it or is refused
    const auto expect_untouched = [&](const std::string& what) {
        // Exactly one Oracle table, with its original two rows.
        EXPECT_EQ(oracle_tables(), strings{"orders"}) << what;
        EXPECT_EQ(oracle("SELECT \"id\" FROM \"orders\" ORDER BY 1;"), (strings{"7", "8"})) << what;
    };
    const std::string schema = generic() + "\r\nno schema=1\r\n";
    // mode 2 skips the existing table; read as the default 0 it would be refilled, and an
    // unknown selection section would convert other as well
    const struct {
        std::string generic;
        std::string from;
        std::string to;
    } read[] = {
        {schema + "mode\t=\t2", "", ""},
        {schema + "\tmode=2\t", "", ""},
        {schema + "mode=2", "[Selected Tables]", "[Selected Tables]\t"},
        {schema + "mode=2", "[Selected Tables]\r\norders", "\t[Selected Tables]\r\n\torders\t"},
    };
    // Gives each accepted case its own profile file name.
    int written = 0;
    for (const auto& c : read) {
        const std::string name = "tab" + std::to_string(++written) + ".qlx";
        std::string text = test_read_file(profile(name, c.generic, "orders"));
        const std::size_t at = text.find(c.from);
        // ASSERT stops the test here, since a missing from text would make the replace below use
        // npos.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        const kestrun_result r = run_default_port({"--profile=" + dir.write(name, text)});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        // Passing means mode 2 was read and the selection section was recognised. Otherwise orders
        // would have been refilled, or other converted too.
        expect_untouched(c.generic + c.to);
    }

    // Closing text for a known key found outside its own section.
    const std::string own = ": a key is read only in its own section. Please verify the profile.";
    const struct {
        std::string generic;
        std::string message;
    } refused[] = {
        {schema + "[Oracle settings]\r\nmode=2",
         "Line 6 of the profile gives the key 'mode' in the section [Oracle settings], but it is a "
         "key of the section [Generic settings]" + own},
        {schema + "[Oracle settings]\r\n\tMode\t=2",
         "Line 6 of the profile gives the key 'Mode' in the section [Oracle settings], but it is a "
         "key of the section [Generic settings]" + own},
        // the postgresql port has no key: the oracle one would not be read for it
        {schema + "mode=2\r\n[pgs settings]\r\nport=5433",
         "Line 7 of the profile gives the key 'port' in the section [pgs settings], but it is a "
         "key of the section [Oracle settings]" + own},
        {schema + "mode=2\r\nhost=localhost",
         "Line 6 of the profile gives the key 'host' in the section [Generic settings], but it is "
         "a key of the sections [Oracle settings] and [pgs settings]" + own},
        // appended below the last section of a profile; no query is a lone digit
        {schema + "[Available Queries]\r\nmode=2",
         "Line 6 of the profile gives the key 'mode' in the section [Available Queries], but it is "
         "a key of the section [Generic settings]" + own},
        {schema + "[Available Queries]\r\nMode=2",
         "Line 6 of the profile gives the key 'Mode' in the section [Available Queries], but it is "
         "a key of the section [Generic settings]" + own},
        {schema + "[Selected Tables]\r\nmode = 2",
         "Line 6 of the profile gives the key 'mode' in the section [Selected Tables], but it is "
         "a key of the section [Generic settings]" + own},
        // a tab or a second blank inside a name is a near miss as well
        {schema + "mode=2\r\n[Selected\tTables]\r\nother",
         "Line 6 of the profile names the section [Selected\\x09Tables], which is not the section "
         "[Selected Tables]: keys and section names are read exactly as written. Please verify "
         "the profile."},
        {schema + "mode=2\r\nonly  definitions=1",
         "Line 6 of the profile gives the key 'only  definitions', which is not the key 'only "
         "definitions' of the section [Generic settings]: keys and section names are read exactly "
         "as written. Please verify the profile."},
    };
    // Each misplaced key exits with 255 and leaves orders untouched.
    for (const auto& c : refused) {
        const kestrun_result r = run_default_port({"--profile=" + profile("in.qlx", c.generic, "orders")});
        EXPECT_EQ(r.exit_code, 255) << c.message;
        EXPECT_EQ(r.out, "Error:\n" + c.message + "\n");
        EXPECT_EQ(r.err, "");
        expect_untouched(c.message);
    }
}

TEST_F(kestrun_profile, a_profile_that_is_not_utf8_is_refused_naming_its_line)
{
    // The source value holds a multi-byte UTF-8 sequence, while the profiles below hold single
    // bytes that are not valid UTF-8.
    pg.exec("CREATE TABLE t (id int, v text); INSERT INTO t VALUES (1, 'caf\xC3\xA9'), (2, 'x')");
    // An Oracle table t with row 7, which every refused case must leave as it is.
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER);\nINSERT INTO \"t\" VALUES (7);\n");
    const std::string not_utf8 = " of the profile is not UTF-8 text: a profile is read as UTF-8, "
                                 "and other bytes would change what it says. Please save the "
                                 "profile as UTF-8.\n";
    const struct {
        std::string generic;
        std::string selected;
        std::string line;
        std::string why;
    } cases[] = {
        // a query saved by a latin-1 editor would select other rows than written
        {generic(), "t\r\nq=SELECT id FROM t WHERE v <> 'caf\xE9'", "10", not_utf8},
        // a name would turn into another table
        {generic(), "q\xE9=SELECT 1 AS id\r\nt", "9", not_utf8},
        {generic() + "\r\nmode=2\xA0", "t", "4", not_utf8},
        // a NUL would end the line early
        {generic(), "t\r\nq=SELECT id FROM t WHERE v <> " + std::string("'\0'", 3), "10",
         " of the profile holds a NUL byte, which no profile text holds. Please verify that the "
         "file is a conversion profile.\n"},
    };
    for (const auto& c : cases) {
        const kestrun_result r
            = run_default_port({"--profile=" + profile("latin.qlx", c.generic, c.selected)});
        EXPECT_EQ(r.exit_code, 255) << c.line;
        // No newline is added here, because each why text ends with its own.
        EXPECT_EQ(r.out, "Error:\nLine " + c.line + c.why);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(oracle_tables(), strings{"t"});
        EXPECT_EQ(oracle("SELECT \"id\" FROM \"t\";"), strings{"7"});
    }
}

// Two different passwords for one section are refused without putting either value in the output.
TEST_F(kestrun_profile, a_password_given_twice_is_refused_without_showing_either)
{
    pg.exec("CREATE TABLE t (id int)");
    // the profile's own password comes second, after the case's
    const struct {
        std::string generic;
        std::string section;
        std::string first;
    } cases[] = {
        {generic() + "\r\n[Oracle settings]\r\npassword=OraSecret2", "Oracle settings",
         "OraSecret2"},
        {generic() + "\r\n[pgs settings]\r\npassword=PgSecret2", "pgs settings", "PgSecret2"},
    };
    for (const auto& c : cases) {
        const kestrun_result r = run_default_port({"--profile=" + profile("pw.qlx", c.generic, "t")});
        EXPECT_EQ(r.exit_code, 255) << c.section;
        EXPECT_EQ(r.out, "Error:\nThe profile gives the key 'password' of the section [" + c.section
                             + "] two different values, which are not shown: it holds a "
                               "password. Please verify the profile.\n");
        EXPECT_EQ(r.err, "");
        // Neither output stream may contain the case's password text.
        EXPECT_EQ((r.out + r.err).find(c.first), std::string::npos);
        // Refused before anything runs, so no table appears on the Oracle side.
        EXPECT_EQ(oracle_tables(), strings{});
    }
}
