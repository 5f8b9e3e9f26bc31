#include "agent_fixture.hpp"
#include "test_pg_hold.hpp"
#include "test_wait.hpp"

#include <pqxx/pqxx>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using strings = std::vector<std::string>;

namespace {

// faults in the middle of a run: what the run did not write is said, table by table
class kestrun_run_failures : public kestrun_conversion {
protected:
    void SetUp() override { alter("SET lc_messages = 'C'"); }

    // each table of the destination holds the rows of its source table
    void expect_whole(const strings& names) const
    {
        for (const std::string& name : names)
            EXPECT_EQ(oracle("SELECT \"id\" FROM \"" + name + "\" ORDER BY 1;"),
                      lines_of(pg.query_value("SELECT string_agg(id::text, E'\\n' ORDER BY id) "
                                              "FROM " + name)))
                << name;
    }

    const std::string tables = "CREATE TABLE a (id int); INSERT INTO a VALUES (1), (2);"
                               "CREATE TABLE b (id int); INSERT INTO b VALUES (1), (2), (3);"
                               "CREATE TABLE c (id int); INSERT INTO c VALUES (1);"
                               "CREATE TABLE d (id int); INSERT INTO d VALUES (1), (2)";
    const std::string lost = "The connection to the PostgreSQL server was lost";

    // a run of the tables of a database r of the cluster, held as it creates b in Oracle (b's
    // rows counted and not yet read) while the server meets what happens
    kestrun_result run_held_at_b(const test_pg_cluster& cluster,
                                 const std::function<void()>& happens) const
    {
        const test_pg_server& s = cluster.server();
        cluster.exec("CREATE DATABASE r");
        {
            pqxx::connection c(s.conn_string("r"));
            pqxx::nontransaction(c).exec(tables);
        }
        const std::string held = dir.file("held");
        std::vector<std::string> env = ora.environment();
        env.push_back("OCISIM_HOLD=1:CREATE TABLE \"b\"*");
        env.push_back("OCISIM_HOLD_FILE=" + held);
        std::vector<std::string> args = ora_args();
        for (const std::string& a :
             strings{"--no_schema", "--posgsh=" + s.host, "--pgport=" + s.port,
                     "--posgsu=" + s.user, "--posgsp=" + s.password, "--src=r"})
            args.push_back(a);
        kestrun_result r;
        std::thread runner([&] { r = run_kestrun(args, env); });
        test_wait_until([&] { return std::filesystem::exists(held); }, "the run held at table b");
        happens();
        std::filesystem::remove(held);
        runner.join();
        return r;
    }

    // a run under a limit to the size of the files it writes (ulimit -f, in bytes)
    kestrun_result run_size_limited(unsigned long bytes, const strings& extra) const
    {
        strings args{"--no_schema"};
        for (const strings& more : {ora_args(), pg_args(), extra})
            args.insert(args.end(), more.begin(), more.end());
        return run_kestrun_size_limited(bytes, args, ora.environment());
    }

    void alter(const std::string& change) const
    {
        pg.exec("ALTER DATABASE \"" + pg.name() + "\" " + change);
    }

    // ends the run's session that waits for a lock
    void end_waiting_session() const
    {
        test_wait_until(
            [&] {
                return pg.query_value("SELECT count(pg_catalog.pg_terminate_backend(pid)) FROM "
                                      "pg_stat_activity WHERE datname = current_database() AND "
                                      "pid <> pg_backend_pid() AND wait_event_type = 'Lock'")
                       == "1";
            },
            "the run's session waiting for a lock");
    }
};

} // namespace

TEST_F(kestrun_run_failures, a_table_whose_connection_ends_is_counted_and_the_tables_after_it_convert)
{
    pg.exec(tables);
    std::unique_ptr<test_pg_hold> hold = test_pg_hold::table(pg, "b");
    kestrun_result r;
    std::thread runner([&] { r = run({}); });
    hold->wait_reached();
    end_waiting_session();
    hold->release();
    runner.join();
    EXPECT_EQ(r.exit_code, 255) << r.err;
    EXPECT_EQ(r.out, database_line(4) + table_line("a", 2) + "Error:\nb: " + lost
                         + "\nError:\nb: 3 of 3 records were not written\n" + table_line("c", 1)
                         + table_line("d", 2));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(oracle_tables(), (strings{"a", "c", "d"}));
    expect_whole({"a", "c", "d"});
}

TEST_F(kestrun_run_failures, tables_the_server_no_longer_lets_in_are_said_to_be_unwritten)
{
    pg.exec(tables);
    // (a session of another database: a database cannot turn away its own)
    pqxx::connection admin(test_pg_server::get().conn_string("postgres"));
    const auto allow = [&](const char* value) {
        pqxx::nontransaction(admin).exec("ALTER DATABASE " + admin.quote_name(pg.name())
                                         + " ALLOW_CONNECTIONS " + value);
    };
    std::unique_ptr<test_pg_hold> hold = test_pg_hold::table(pg, "b");
    kestrun_result r;
    std::thread runner([&] { r = run({}); });
    hold->wait_reached();
    end_waiting_session();
    // as a server that is not back yet: no new connection gets in
    allow("false");
    hold->release();
    runner.join();
    allow("true");
    EXPECT_EQ(r.exit_code, 255) << r.err;
    const std::string unknown = ": None of its records were written (their number could not be "
                                "read)\n";
    const std::string refused = ": connection to server at \"" + test_pg_server::get().host
                                + "\", port " + test_pg_server::get().port
                                + " failed: FATAL:  database \"" + pg.name()
                                + "\" is not currently accepting connections\n";
    EXPECT_EQ(r.out, database_line(4) + table_line("a", 2) + "Error:\nb: " + lost + "\nError:\nb"
                         + unknown + "Error:\nc: " + lost + refused + "Error:\nc" + unknown
                         + "Error:\nd: " + lost + refused + "Error:\nd" + unknown);
    EXPECT_EQ(oracle_tables(), strings{"a"});
    expect_whole({"a"});
}

TEST_F(kestrun_run_failures, a_table_that_fails_before_its_first_record_says_what_it_lost)
{
    // the role reads t only through a row-level policy, which the reader does not let
    // filter rows: its count fails, and so does counting it again
    const kestrun_role role(pg);
    pg.exec("CREATE TABLE t (id int); INSERT INTO t VALUES (1), (2);"
            "ALTER TABLE t ENABLE ROW LEVEL SECURITY;"
            "CREATE POLICY odd ON t USING (id % 2 = 1);"
            "GRANT SELECT ON t TO " + role.sql() + ";"
            "CREATE TABLE u (id int, secret text); INSERT INTO u VALUES (1, 's'), (2, 's');"
            "GRANT SELECT (id) ON u TO " + role.sql() + ";"
            "CREATE TABLE v (id int); INSERT INTO v VALUES (1);"
            "GRANT SELECT ON v TO " + role.sql());
    const kestrun_result r = run(role.args());
    EXPECT_EQ(r.exit_code, 255) << r.err;
    EXPECT_EQ(r.out, database_line(3) + "Error:\nt: Cannot get number of records (t): ERROR:  "
                                        "query would be affected by row-level security policy "
                                        "for table \"t\" \n"
                         + "Error:\nt: None of its records were written (their number could "
                           "not be read)\n"
                         + "Error:\nu: Cannot read the columns of u: permission denied for "
                           "column secret\n"
                         + "Error:\nu: 2 of 2 records were not written\n" + table_line("v", 1));
    EXPECT_EQ(oracle_tables(), strings{"v"});
    expect_whole({"v"});
}

TEST_F(kestrun_run_failures, a_statement_timeout_names_the_step_it_ended)
{
    pg.exec(tables);
    {
        // the list of tables waits for the catalogue the test holds, until the server
        // cancels it
        alter("SET statement_timeout = '1s'");
        pqxx::connection holder(pg.conn_string());
        pqxx::work tx(holder);
        tx.exec("LOCK TABLE pg_catalog.pg_namespace IN ACCESS EXCLUSIVE MODE");
        const test_watchdog watchdog("a run while the test holds pg_namespace");
        const kestrun_result r = run({});
        EXPECT_EQ(r.exit_code, 255) << r.err;
        EXPECT_EQ(r.out, "Error:\nCannot read the tables of the PostgreSQL database " + pg.name()
                             + ": ERROR:  canceling statement due to statement timeout \n");
        EXPECT_EQ(oracle_tables(), strings{});
    }
    // wherever a millisecond ends the run, it says which step it ended
    alter("SET statement_timeout = '1ms'");
    const std::regex named("(([abcd]: )?Cannot [^:]+: ERROR:  "
                           "canceling statement due to statement timeout |[abcd]: [0-9]+ of "
                           "[0-9]+ records were not written|[abcd]: None of its records were "
                           "written \\(their number could not be read\\))");
    for (int i = 0; i < 3; ++i) {
        const kestrun_result r = run({});
        EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
        bool failed = false;
        for (const std::string& line : lines_of(r.out)) {
            if (line == "Error:" || line.rfind("Converting ", 0) == 0)
                continue;
            failed = true;
            EXPECT_TRUE(std::regex_match(line, named)) << line;
        }
        EXPECT_TRUE(failed) << r.out;
        // what a run wrote before the time ran out is whole or reported
        for (const std::string& table : oracle_tables())
            if (r.out.find(table + ": ") == std::string::npos)
                expect_whole({table});
    }
}

TEST_F(kestrun_run_failures, a_trace_log_at_the_file_size_limit_fails_the_run_and_every_table_converts)
{
    // the log reaches the limit half-way through n; the destination's files stay below it
    // (the stand-in's write-ahead file grows to about 4 MB)
    std::string columns;
    for (int i = 0; i < 30; ++i)
        columns += ", column_with_a_long_name_" + std::to_string(i) + " text";
    const struct {
        std::string what, n;
        unsigned long limit;
        int records;
        bool written;
    } cases[] = {
        // every record of n is refused before it reaches Oracle, and its error, which names
        // the long value, goes to the log
        {"refused records", "CREATE TABLE n (id int, v numeric); INSERT INTO n SELECT g, "
                            "10::numeric ^ 900 + g FROM pg_catalog.generate_series(1, 400) g",
         256 * 1024, 400, false},
        // the log takes each row's statement, long with the names of n's empty columns
        // (ulimit -f 6000)
        {"written rows", "CREATE TABLE n (id int PRIMARY KEY" + columns + ");"
                         "INSERT INTO n (id) SELECT pg_catalog.generate_series(1, 8000)",
         6000 * 1024, 8000, true},
    };
    for (const auto& c : cases) {
        pg.exec("DROP TABLE IF EXISTS a, n, z;"
                "CREATE TABLE a (id int); INSERT INTO a VALUES (1), (2);" + c.n + ";"
                "CREATE TABLE z (id int); INSERT INTO z VALUES (1)");
        const std::string log = dir.file("trace.log");
        const kestrun_result r = run_size_limited(c.limit, {"--logfile=" + log});
        EXPECT_EQ(r.exit_code, 255) << c.what << r.err;
        const std::string head = database_line(3) + table_line("a", 2)
                                 + table_line("n", c.records);
        const std::string tail = (c.written ? "" : "Error:\nn: 400 of 400 records were not "
                                                   "written\n")
                                 + table_line("z", 1)
                                 + "Error:\nLogfile cannot be written: File too large. The "
                                   "trace log of this run is incomplete.\n";
        // the records refused are said one by one between them
        ASSERT_GE(r.out.size(), head.size() + tail.size()) << c.what << r.out;
        EXPECT_EQ(r.out.substr(0, head.size()), head) << c.what;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.what;
        if (c.written) {
            EXPECT_EQ(r.out.size(), head.size() + tail.size()) << c.what;
        }
        EXPECT_EQ(r.err, "") << c.what;
        // the log holds the run's trace up to the limit
        EXPECT_EQ(std::filesystem::file_size(log), c.limit) << c.what;
        EXPECT_EQ(test_read_file(log).rfind("Connecting to Oracle data source", 0), 0u) << c.what;
        EXPECT_EQ(oracle_tables(), (strings{"a", "n", "z"})) << c.what;
        expect_whole({"a", "z"});
        if (c.written) {
            expect_whole({"n"});
            EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"n\" WHERE \"column_with_a_long_name_29\" "
                             "IS NULL;"),
                      strings{"8000"});
        } else {
            EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"n\";"), strings{"0"}) << c.what;
        }
    }
}

TEST_F(kestrun_run_failures, a_trace_log_that_stops_opening_mid_run_is_said_also_after_an_error_that_ends_the_run)
{
    pg.exec(tables);
    const std::string incomplete = "Error:\nLogfile cannot be written: Is a directory. The trace "
                                   "log of this run is incomplete.\n";
    const struct {
        std::string fault;   // OCISIM_FAULTS of the run
        std::string error;   // the run's own error, said before the log's
    } cases[] = {
        {"", ""},
        // the log-off that ends the run fails
        {"3113:LOGOFF", "Error:\nLogging off Oracle failed (ORA-03113: end-of-file on "
                        "communication channel): every row written, inserted or updated, had "
                        "been committed with its large objects\n"},
    };
    for (const auto& c : cases) {
        const std::string log = dir.file("trace.log");
        std::filesystem::remove_all(log);
        std::unique_ptr<test_pg_hold> hold = test_pg_hold::table(pg, "b");
        kestrun_result r;
        std::thread runner([&] { r = run({"--logfile=" + log}, {"OCISIM_FAULTS=" + c.fault}); });
        hold->wait_reached();
        // the log is opened for every line: from here on it opens a directory
        std::filesystem::remove(log);
        std::filesystem::create_directory(log);
        hold->release();
        runner.join();
        EXPECT_EQ(r.exit_code, 255) << c.fault << r.err;
        EXPECT_EQ(r.out, database_line(4) + table_line("a", 2) + table_line("b", 3)
                             + table_line("c", 1) + table_line("d", 2) + c.error + incomplete)
            << c.fault;
        EXPECT_EQ(r.err, "") << c.fault;
        EXPECT_TRUE(std::filesystem::is_empty(log)) << c.fault;
        EXPECT_EQ(oracle_tables(), (strings{"a", "b", "c", "d"})) << c.fault;
        expect_whole({"a", "b", "c", "d"});
        for (const char* table : {"a", "b", "c", "d"})
            ora.sql("DROP TABLE \"" + std::string(table) + "\";");
    }
}

TEST_F(kestrun_run_failures, a_trace_log_cut_before_an_error_that_ends_the_program_is_said_after_it)
{
    // the log's first line reaches the limit; then the oracle logon fails, which ends the
    // program at once
    pg.exec(tables);
    const std::string log = dir.file("trace.log");
    const kestrun_result r = run_size_limited(40, {"--logfile=" + log, "--oraclp=wrong"});
    EXPECT_EQ(r.exit_code, 255) << r.err;
    EXPECT_EQ(r.out, "Error:\nInvalid user name or password.\nError:\nLogfile cannot be written: "
                     "File too large. The trace log of this run is incomplete.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test_read_file(log), "Connecting to Oracle data source '//loca");
    EXPECT_EQ(oracle_tables(), strings{});
}

TEST_F(kestrun_run_failures, a_trace_log_on_a_full_filesystem_is_refused_at_start)
{
    pg.exec("CREATE TABLE a (id int); INSERT INTO a VALUES (1)");
    for (const bool exists : {false, true}) {
        const std::string log = dir.file("trace.log");
        if (exists)
            test_write_file(log, "an earlier trace\n");
        const kestrun_result r = run({"--logfile=" + log},
                                     {"LD_PRELOAD=" SANITIZER_PRELOAD FULL_FS_LIB,
                                      "FULL_FS_PATH=" + log});
        EXPECT_EQ(r.exit_code, 255) << exists << r.err;
        EXPECT_EQ(r.out, "Error:\nLogfile cannot be written: No space left on device. Please "
                         "verify the correct path was given.\n")
            << exists;
        EXPECT_EQ(std::filesystem::exists(log), exists);
        if (exists) {
            EXPECT_EQ(test_read_file(log), "an earlier trace\n");
        }
        EXPECT_EQ(oracle_tables(), strings{});
    }
}

TEST_F(kestrun_run_failures, a_table_whose_lock_waits_past_a_time_out_is_said_to_be_unwritten)
{
    pg.exec(tables);
    struct timeout_case {
        std::string setting;
        std::string error;   // how the server ends the wait
    };
    // (a statement time-out well above what any other statement of the run takes)
    const timeout_case cases[] = {
        {"statement_timeout = '2s'", "canceling statement due to statement timeout"},
        {"lock_timeout = '100ms'", "canceling statement due to lock timeout"},
    };
    for (const timeout_case& c : cases) {
        alter("SET " + c.setting);
        // b is held for the whole run: counting it apart waits as long
        const std::unique_ptr<test_pg_hold> hold = test_pg_hold::table(pg, "b");
        const kestrun_result r = run({});
        hold->release();
        alter("RESET " + c.setting.substr(0, c.setting.find(' ')));
        EXPECT_EQ(r.exit_code, 255) << c.setting << r.err;
        const std::string head = database_line(4) + table_line("a", 2)
                                 + "Error:\nb: Cannot begin reading b: ERROR:  " + c.error;
        const std::string tail = "\nError:\nb: None of its records were written (their number "
                                 "could not be read)\n"
                                 + table_line("c", 1) + table_line("d", 2);
        EXPECT_EQ(r.out.substr(0, head.size()), head) << c.setting << r.out;
        ASSERT_GT(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.setting << r.out;
        EXPECT_EQ(oracle_tables(), (strings{"a", "c", "d"})) << c.setting;
        expect_whole({"a", "c", "d"});
    }
}

TEST_F(kestrun_run_failures, a_server_restart_mid_run_costs_the_table_in_hand_alone)
{
    // a server of its own: the others' sessions must not end with this one's
    const test_pg_cluster cluster("C");
    const kestrun_result r = run_held_at_b(cluster, [&] { cluster.restart(); });
    EXPECT_EQ(r.exit_code, 255) << r.err;
    const std::string head = "Converting database r(4 tables)\n" + table_line("a", 2)
                             + table_line("b", 3) + "Error:\nb: " + lost;
    const std::string tail = "\nError:\nb: 3 of 3 records were not written\n"
                             + table_line("c", 1) + table_line("d", 2);
    EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
    ASSERT_GT(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(oracle_tables(), (strings{"a", "b", "c", "d"})) << r.out;
    EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"b\";"), strings{"0"});
    EXPECT_EQ(oracle("SELECT \"id\" FROM \"a\" ORDER BY 1;"), (strings{"1", "2"}));
    EXPECT_EQ(oracle("SELECT \"id\" FROM \"c\";"), strings{"1"});
    EXPECT_EQ(oracle("SELECT \"id\" FROM \"d\" ORDER BY 1;"), (strings{"1", "2"}));
}

TEST_F(kestrun_run_failures, a_server_that_is_down_is_named_with_its_reason_on_one_line)
{
    // the client library indents the lines of its reason with a tab: each becomes a blank,
    // as its line feed does, and as the finish page shows them
    const test_pg_cluster cluster("C");
    const kestrun_result r = run_held_at_b(cluster, [&] { cluster.stop(); });
    const test_pg_server& s = cluster.server();
    // and so is the reason of a first connection that fails
    const kestrun_result first = run({"--pgport=" + s.port});
    cluster.start();
    EXPECT_EQ(r.exit_code, 255) << r.err;
    EXPECT_EQ(first.exit_code, 255) << first.err;
    EXPECT_EQ(first.out, "Error:\nconnection to server at \"" + s.host + "\", port " + s.port
                             + " failed: Connection refused  Is the server running on that host "
                               "and accepting TCP/IP connections? \n")
        << first.out;
    const std::string refused = "Error:\nc: " + lost + ": connection to server at \"" + s.host
                                + "\", port " + s.port + " failed: Connection refused  Is the "
                                                         "server running on that host and "
                                                         "accepting TCP/IP connections?\n";
    EXPECT_NE(r.out.find(refused), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\\x09"), std::string::npos) << r.out;
    EXPECT_EQ(oracle_tables(), (strings{"a", "b"})) << r.out;
}

TEST_F(kestrun_run_failures, a_profile_query_whose_connection_ends_is_said_to_be_unwritten)
{
    // q waits for b as its tables are found; the connection is made again for the next ones
    pg.exec(tables);
    const std::string p = profile("p.qlx", generic() + "\r\nno schema=1",
                                  "a\r\nq=SELECT * FROM b\r\nr=SELECT * FROM c JOIN d USING (id)\r\nd");
    std::unique_ptr<test_pg_hold> hold = test_pg_hold::table(pg, "b");
    kestrun_result r;
    std::thread runner([&] { r = run_kestrun({"--profile=" + p}, profile_environment()); });
    hold->wait_reached();
    end_waiting_session();
    hold->release();
    runner.join();
    EXPECT_EQ(r.exit_code, 255) << r.err;
    EXPECT_EQ(r.out, database_line(2) + table_line("a", 2) + table_line("d", 2) + "Error:\nq: "
                         + lost + "\nError:\nq: None of its records were written (their number "
                                  "could not be read)\n"
                         + table_line("r", 1));
    EXPECT_EQ(oracle_tables(), (strings{"a", "d", "r"}));
    expect_whole({"a", "d"});
    EXPECT_EQ(oracle("SELECT \"id\" FROM \"r\";"), strings{"1"});
}

TEST_F(kestrun_run_failures, an_oracle_catalogue_query_that_fails_at_the_start_names_its_step)
{
    pg.exec("CREATE TABLE t (id int PRIMARY KEY); INSERT INTO t VALUES (1)");
    const struct {
        const char* fault;
        bool connected;   // the fault comes after the connection, as the names are planned
        const char* step;
    } cases[] = {
        {"1653:*V$VERSION*", false, "Cannot read the version of the Oracle server"},
        {"1653:select TABLE_NAME*FROM user_tables*", false,
         "Cannot read the tables of the Oracle schema"},
        {"1653:SELECT constraint_name FROM user_constraints", true,
         "Cannot read the names of the indexes and constraints of the Oracle schema"},
        {"1653:select index_name FROM user_indexes", true,
         "Cannot read the names of the indexes and constraints of the Oracle schema"},
        {"1653:*USER_TAB_COMMENTS*", true, "Cannot read the comments of the Oracle tables"},
    };
    for (const auto& c : cases) {
        const kestrun_result r = run({}, {std::string("OCISIM_FAULTS=") + c.fault});
        EXPECT_EQ(r.exit_code, 255) << c.fault << r.out << r.err;
        const std::string head = (c.connected ? database_line(1) : std::string()) + "Error:\n"
                                 + c.step + ": ORA-01653: unable to extend table ";
        EXPECT_EQ(r.out.substr(0, head.size()), head) << c.fault;
        EXPECT_EQ(lines_of(r.out).size(), c.connected ? 3u : 2u) << c.fault << r.out;
        EXPECT_EQ(oracle_tables(), strings{}) << c.fault;
    }
}

TEST_F(kestrun_run_failures, console_output_that_cannot_be_written_fails_the_run)
{
    // the run's report is its console output: cut by a full disk or the file size limit, the
    // run is no success; every table converts, and standard error says it while it writes
    pg.exec(tables);
    const unsigned long limit = 8 << 20;   // above the stand-in's files
    const std::string at_limit = dir.write("console.txt", std::string(limit, '.'));
    const std::string cut = "The console output of this run is incomplete: it cannot be "
                            "written: ";
    const struct {
        std::string redirection;
        unsigned long limit;
        std::string err;
    } cases[] = {
        {"> /dev/full", 0, cut + "No space left on device.\n"},
        {">> '" + at_limit + "'", limit, cut + "File too large.\n"},
        {">> '" + at_limit + "' 2>&1", limit, ""},
    };
    for (const auto& c : cases) {
        strings args{"--no_schema"};
        for (const strings& more : {ora_args(), pg_args()})
            args.insert(args.end(), more.begin(), more.end());
        const kestrun_result r
            = run_kestrun_redirected(c.redirection, c.limit, args, ora.environment());
        EXPECT_EQ(r.exit_code, 255) << c.redirection << r.err;
        EXPECT_EQ(r.out, "") << c.redirection;
        EXPECT_EQ(r.err, c.err) << c.redirection;
        EXPECT_EQ(std::filesystem::file_size(at_limit), limit) << c.redirection;
        EXPECT_EQ(oracle_tables(), (strings{"a", "b", "c", "d"})) << c.redirection;
        expect_whole({"a", "b", "c", "d"});
    }
}
