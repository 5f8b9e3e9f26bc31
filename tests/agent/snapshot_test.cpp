#include "agent_fixture.hpp"
#include "test_pg_hold.hpp"
#include "test_wait.hpp"

#include <pqxx/pqxx>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using strings = std::vector<std::string>;

namespace {

// a session of the test that takes a relation (a lock, a refresh) and keeps it until
// release(), then makes its change and commits. asked while the run waits for another
// session, it is queued behind the run: the run's planning gets the relation first, this
// session next, and the run's read waits for it
class queued_session {
public:
    queued_session(const test_pg_database& db, std::string take) : m_connection(db.conn_string())
    {
        m_pid = pqxx::nontransaction(m_connection).exec1("SELECT pg_backend_pid()")[0].c_str();
        m_thread = std::thread([this, take] {
            try {
                pqxx::work tx(m_connection);
                tx.exec(take);
                m_holding = true;
                std::unique_lock<std::mutex> lock(m_mutex);
                // past the deadline the test has failed: the change goes, so nothing hangs
                m_cv.wait_for(lock, 2 * test_deadline, [this] { return m_released; });
                if (!m_change.empty())
                    tx.exec(m_change);
                tx.commit();
            } catch (const std::exception& e) {
                m_failure = e.what();
            }
        });
    }
    ~queued_session() { release(""); }
    queued_session(const queued_session&) = delete;
    queued_session& operator=(const queued_session&) = delete;

    const std::string& pid() const { return m_pid; }
    bool holding() const { return m_holding; }
    void release(const std::string& change)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_released)
                return;
            m_change = change;
            m_released = true;
        }
        m_cv.notify_all();
        m_thread.join();
        EXPECT_EQ(m_failure, "") << m_change;
    }

private:
    pqxx::connection m_connection;
    std::string m_pid;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_holding{false};
    bool m_released = false;
    std::string m_change;
    std::string m_failure;
};

// a table t of two rows, changed by another session while a run reads it
class kestrun_snapshot : public kestrun_profile {
protected:
    void SetUp() override
    {
        pg.exec("CREATE TABLE t (id int PRIMARY KEY, n int); INSERT INTO t VALUES (1, 7), (2, 8)");
    }

    // a role that may read every column of t, but not the table itself: LOCK TABLE is refused
    // to it. it leaves with the test
    void add_column_reader()
    {
        pg.exec("CREATE ROLE \"" + role() + "\" LOGIN PASSWORD 'pw';"
                "GRANT SELECT (id, n) ON t TO \"" + role() + "\"");
        m_role_made = true;
    }

    void TearDown() override
    {
        if (m_role_made)
            pg.exec("DROP OWNED BY \"" + role() + "\"; DROP ROLE \"" + role() + "\"");
    }

    // named like the database, which its first connection then finds
    std::string role() const { return pg.name(); }

    // a profile converting t, or q=query, as user (with password pw unless it is the server's)
    std::string profile_as(const std::string& user, const std::string& selected) const
    {
        const test_pg_server& s = test_pg_server::get();
        const std::string password = user == s.user ? s.password : "pw";
        return "--profile="
               + dir.write("p.qlx", "[Generic settings]\r\n" + generic()
                                        + "\r\nno schema=1\r\n[Oracle settings]\r\nuser="
                                        + ora.user() + "\r\npassword=" + ora.password()
                                        + "\r\n[Selected Tables]\r\n" + selected
                                        + "\r\n[pgs settings]\r\nhost=" + s.host + "\r\nuser="
                                        + user + "\r\npassword=" + password + "\r\n");
    }

    // runs the program in a thread while `meanwhile` acts on the source
    kestrun_result run_while(const std::vector<std::string>& args,
                             const std::vector<std::string>& env,
                             const std::function<void(const std::atomic<bool>& done)>& meanwhile)
    {
        kestrun_result r;
        std::atomic<bool> done{false};
        std::thread runner([&] {
            r = run_default_port(args, env);
            done = true;
        });
        try {
            meanwhile(done);
        } catch (...) {
            runner.join();
            throw;
        }
        runner.join();
        return r;
    }

    // runs the program with a profile converting `selected` as user while another session
    // holds `table`: once the run waits for it, that session makes the change and commits.
    // held is false when the run ended without waiting there
    kestrun_result run_rewritten_by_holder(const std::string& user, const std::string& selected,
                                           const std::string& table, const std::string& change,
                                           bool& held)
    {
        // held before the run starts, so the run cannot pass the table before the hold
        const std::unique_ptr<test_pg_hold> hold = test_pg_hold::table(pg, table);
        return run_while({profile_as(user, selected)}, {}, [&](const std::atomic<bool>& done) {
            test_wait_until([&] { return hold->reached() || done; }, "the run at " + table);
            held = !done;
            hold->exec(change);
            hold->release();
        });
    }

    // a session other than the one of pid waits for a lock on the relation
    bool run_waits_for(const std::string& relation, const std::string& pid = "0") const
    {
        return pg.query_value("SELECT count(*) FROM pg_catalog.pg_locks WHERE locktype = "
                              "'relation' AND relation = '" + relation + "'::regclass AND NOT "
                              "granted AND pid <> " + pid)
               != "0";
    }

    bool queued(const queued_session& s) const
    {
        return pg.query_value("SELECT count(*) FROM pg_catalog.pg_locks WHERE NOT granted AND "
                              "pid = " + s.pid())
               != "0";
    }

private:
    bool m_role_made = false;
};

} // namespace

TEST_F(kestrun_snapshot, a_table_its_holder_rewrites_while_the_run_waits_arrives_whole)
{
    // the session that holds t as the run starts changes it and commits while the run waits
    // for t: the run reads t as that session left it, all of it
    add_column_reader();
    const std::string owner = test_pg_server::get().user;
    const struct {
        std::string change;
        strings rows;
    } changes[] = {
        {"ALTER TABLE t ALTER COLUMN n TYPE bigint; UPDATE t SET n = 3000000000 + id;"
         "INSERT INTO t VALUES (3, -3000000000)",
         {"1\t3000000001", "2\t3000000002", "3\t-3000000000"}},
        {"TRUNCATE t; INSERT INTO t VALUES (4, 40), (5, 50), (6, 60)",
         {"4\t40", "5\t50", "6\t60"}},
    };
    const struct {
        std::string what;
        std::string user;
        std::string selected;
        std::string table;
        bool view = false;
    } reads[] = {
        {"the table", owner, "t", "t"},
        {"a query", owner, "q=SELECT * FROM t", "q"},
        // the lock is refused: the read that follows finds the rewrite and starts again
        {"the table by a reader of its columns", role(), "t", "t"},
        {"a query by a reader of its columns", role(), "q=SELECT id, n FROM t", "q"},
        // the view is locked, and t through it; a column a view shows keeps its type
        {"a query over a view by a reader of the view", role(), "q=SELECT * FROM v", "q", true},
    };
    for (const auto& change : changes)
        for (const auto& read : reads) {
            const std::string what = read.what + ", " + change.change;
            if (read.view && change.change.find("ALTER") != std::string::npos)
                continue;
            pg.exec("DROP VIEW IF EXISTS v; TRUNCATE t; ALTER TABLE t ALTER COLUMN n TYPE int;"
                    "INSERT INTO t VALUES (1, 7), (2, 8)");
            if (read.view)
                pg.exec("CREATE VIEW v AS SELECT id, n FROM t;"
                        "GRANT SELECT ON v TO \"" + role() + "\"");
            bool held = false;
            const kestrun_result r
                = run_rewritten_by_holder(read.user, read.selected, "t", change.change, held);
            ASSERT_TRUE(held) << what << r.out << r.err;
            EXPECT_EQ(r.exit_code, 0) << what << r.out << r.err;
            EXPECT_EQ(r.out, database_line(read.table == "t" ? 1 : 0)
                                 + table_line(read.table, 3))
                << what << r.err;
            EXPECT_EQ(oracle("SELECT \"id\", \"n\" FROM \"" + read.table + "\" ORDER BY 1;"),
                      change.rows)
                << what;
            ora.sql("DROP TABLE \"" + read.table + "\";");
        }
}

TEST_F(kestrun_snapshot, a_row_added_between_the_count_and_the_rows_is_not_read)
{
    // the run is held at the destination once it counted the rows and before it reads them
    const std::string held = dir.file("held");
    const strings env = {"OCISIM_HOLD=1:CREATE TABLE*", "OCISIM_HOLD_FILE=" + held};
    const std::string owner = test_pg_server::get().user;
    const struct {
        std::string selected;
        std::string table;
    } reads[] = {{"t", "t"}, {"q=SELECT * FROM t", "q"}};
    int next_id = 3;
    for (const auto& read : reads) {
        bool reached = false;
        const std::string row = std::to_string(next_id++);
        const kestrun_result r = run_while(
            {profile_as(owner, read.selected)}, env, [&](const std::atomic<bool>& done) {
                test_wait_until([&] { return access(held.c_str(), F_OK) == 0 || done; },
                                "the run at the destination's CREATE TABLE");
                reached = !done;
                pg.exec("INSERT INTO t VALUES (" + row + ", 0)");
                std::remove(held.c_str());
            });
        ASSERT_TRUE(reached) << read.table << r.out << r.err;
        EXPECT_EQ(r.exit_code, 0) << read.table << r.out << r.err;
        // the count and the rows come from one snapshot
        EXPECT_EQ(r.out, database_line(read.table == "t" ? 1 : 0) + table_line(read.table, 2))
            << read.table << r.err;
        EXPECT_EQ(oracle("SELECT \"id\", \"n\" FROM \"" + read.table + "\" ORDER BY 1;"),
                  (strings{"1\t7", "2\t8"}))
            << read.table;
        pg.exec("DELETE FROM t WHERE id > 2");
    }
}

TEST_F(kestrun_snapshot, a_query_over_a_materialized_view_gets_its_rows)
{
    // no LOCK TABLE takes a materialized view: it is checked for a refresh instead
    add_column_reader();
    pg.exec("CREATE MATERIALIZED VIEW m AS SELECT id * 10 AS id, n FROM t;"
            "GRANT SELECT ON m TO \"" + role() + "\"");
    for (const std::string& user : {test_pg_server::get().user, role()}) {
        const kestrun_result r = run_default_port({profile_as(user, "q=SELECT * FROM m")});
        EXPECT_EQ(r.exit_code, 0) << user << r.out << r.err;
        EXPECT_EQ(r.out, database_line(0) + table_line("q", 2)) << user << r.err;
        EXPECT_EQ(oracle("SELECT \"id\", \"n\" FROM \"q\" ORDER BY 1;"),
                  (strings{"10\t7", "20\t8"}))
            << user;
        ora.sql("DROP TABLE \"q\";");
    }
}

TEST_F(kestrun_snapshot, a_held_table_of_a_join_or_a_partition_rewritten_while_the_run_waits_arrives_whole)
{
    add_column_reader();
    pg.exec("CREATE TABLE u (id int PRIMARY KEY, m int);"
            "GRANT SELECT (id, m) ON u TO \"" + role() + "\";"
            "CREATE TABLE p (id int, n int) PARTITION BY RANGE (id);"
            "CREATE TABLE p1 PARTITION OF p FOR VALUES FROM (0) TO (10);"
            "CREATE TABLE p2 PARTITION OF p FOR VALUES FROM (10) TO (20);"
            "GRANT SELECT (id, n) ON p, p1, p2 TO \"" + role() + "\"");
    const std::string owner = test_pg_server::get().user;
    const std::string join = "q=SELECT t.id, t.n, u.m FROM t JOIN u USING (id)";
    const std::string rewrite_u = "TRUNCATE u; INSERT INTO u VALUES (1, 71), (2, 81)";
    const std::string rewrite_p1 = "TRUNCATE p1; INSERT INTO p1 VALUES (3, 3)";
    const struct {
        std::string user, selected, held, change, table;
        strings rows;
    } cases[] = {
        {owner, join, "u", "ALTER TABLE u ALTER COLUMN m TYPE bigint; UPDATE u SET m = m + 1", "q",
         {"1\t7\t71", "2\t8\t81"}},
        {owner, join, "u", rewrite_u, "q", {"1\t7\t71", "2\t8\t81"}},
        {role(), join, "u", rewrite_u, "q", {"1\t7\t71", "2\t8\t81"}},
        {owner, "q=SELECT * FROM p", "p1", rewrite_p1, "q", {"3\t3", "11\t11"}},
        {role(), "q=SELECT * FROM p", "p1", rewrite_p1, "q", {"3\t3", "11\t11"}},
        {owner, "p", "p1", rewrite_p1, "p", {"3\t3", "11\t11"}},
        {role(), "p", "p1", rewrite_p1, "p", {"3\t3", "11\t11"}},
    };
    for (const auto& c : cases) {
        const std::string what = c.user + ": " + c.selected + ": " + c.change;
        pg.exec("TRUNCATE u, p; ALTER TABLE u ALTER COLUMN m TYPE int;"
                "INSERT INTO u VALUES (1, 70), (2, 80); INSERT INTO p VALUES (1, 1), (2, 2), (11, 11)");
        bool held = false;
        const kestrun_result r = run_rewritten_by_holder(c.user, c.selected, c.held, c.change, held);
        ASSERT_TRUE(held) << what << r.out << r.err;
        EXPECT_EQ(r.exit_code, 0) << what << r.out << r.err;
        EXPECT_EQ(r.out, database_line(c.table == "q" ? 0 : 1)
                             + table_line(c.table, static_cast<int>(c.rows.size())))
            << what << r.err;
        const std::string columns = c.table == "q" && c.held == "u" ? "\"id\", \"n\", \"m\""
                                                                    : "\"id\", \"n\"";
        EXPECT_EQ(oracle("SELECT " + columns + " FROM \"" + c.table + "\" ORDER BY 1;"), c.rows)
            << what;
        ora.sql("DROP TABLE \"" + c.table + "\";");
    }
}

TEST_F(kestrun_snapshot, a_table_a_query_reads_through_a_function_is_read_whole_or_reported)
{
    // planning the query does not see the table its functions read: the run locks it only
    // once its snapshot is taken, when the count runs a volatile function or the first row a
    // stable one. the session that held it rewrote it meanwhile
    pg.exec("CREATE TABLE u (id int PRIMARY KEY, m int);"
            "CREATE FUNCTION u_count() RETURNS bigint LANGUAGE plpgsql"
            " AS $$ BEGIN RETURN (SELECT pg_catalog.count(*) FROM public.u); END $$;"
            "CREATE FUNCTION u_count_stable() RETURNS bigint LANGUAGE plpgsql STABLE"
            " AS $$ BEGIN RETURN (SELECT pg_catalog.count(*) FROM public.u); END $$");
    const std::string owner = test_pg_server::get().user;
    const std::string changes[] = {
        "TRUNCATE u; INSERT INTO u VALUES (1, 71), (2, 81), (3, 91)",
        "ALTER TABLE u ALTER COLUMN m TYPE bigint; INSERT INTO u VALUES (3, 91)",
    };
    for (const bool stable : {false, true})
        for (const std::string& change : changes) {
            const std::string what = (stable ? "stable: " : "volatile: ") + change;
            pg.exec("TRUNCATE u; ALTER TABLE u ALTER COLUMN m TYPE int;"
                    "INSERT INTO u VALUES (1, 70), (2, 80)");
            bool held = false;
            const std::string query = std::string("q=SELECT id, ")
                                      + (stable ? "u_count_stable()" : "u_count()") + " AS k FROM t";
            const kestrun_result r = run_rewritten_by_holder(owner, query, "u", change, held);
            ASSERT_TRUE(held) << what << r.out << r.err;
            if (stable) {
                // the count was taken before: the query is reported, no row of it written
                EXPECT_EQ(r.exit_code, 255) << what << r.out << r.err;
                EXPECT_EQ(r.out, database_line(0) + table_line("q", 2)
                                     + "Error:\nq: Cannot read the records of q: another "
                                       "session rewrote a table the query reads after the run "
                                       "began reading it\nError:\nq: 2 of 2 records were not "
                                       "written\n")
                    << what << r.err;
                EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"q\";"), strings{"0"}) << what;
            } else {
                // read again from a snapshot taken after the change
                EXPECT_EQ(r.exit_code, 0) << what << r.out << r.err;
                EXPECT_EQ(r.out, database_line(0) + table_line("q", 2)) << what << r.err;
                EXPECT_EQ(oracle("SELECT \"id\", \"k\" FROM \"q\" ORDER BY 1;"),
                          (strings{"1\t3", "2\t3"}))
                    << what;
            }
            ora.sql("DROP TABLE \"q\";");
        }
}

TEST_F(kestrun_snapshot, a_table_or_the_tables_of_a_query_are_locked_before_the_snapshot)
{
    // a row a session holding t commits while the run waits for t is read: the run's snapshot
    // comes after its lock. (a read that took its snapshot first would not see the row; no
    // rewrite tells it)
    const std::string owner = test_pg_server::get().user;
    {
        bool held = false;
        const kestrun_result r =
            run_rewritten_by_holder(owner, "t", "t", "INSERT INTO t VALUES (3, 9)", held);
        ASSERT_TRUE(held) << r.out << r.err;
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(r.out, database_line(1) + table_line("t", 3)) << r.err;
        EXPECT_EQ(oracle("SELECT \"id\", \"n\" FROM \"t\" ORDER BY 1;"),
                  (strings{"1\t7", "2\t8", "3\t9"}));
        pg.exec("DELETE FROM t WHERE id = 3");
    }
    // a query's planning, which finds its tables, waits for the first hold; the second
    // session, queued behind it, holds t when the query's read comes
    std::unique_ptr<test_pg_hold> hold = test_pg_hold::table(pg, "t");
    std::unique_ptr<queued_session> second;
    const kestrun_result r =
        run_while({profile_as(owner, "q=SELECT * FROM t")}, {}, [&](const std::atomic<bool>& done) {
            test_wait_until([&] { return hold->reached() || done; }, "the run's planning at t");
            ASSERT_FALSE(done);
            second = std::make_unique<queued_session>(pg, "LOCK TABLE t IN ACCESS EXCLUSIVE MODE");
            test_wait_until([&] { return queued(*second); }, "the second session queued for t");
            hold->release();
            test_wait_until([&] { return (second->holding() && run_waits_for("t", second->pid()))
                                         || done; },
                            "the run's read waiting for t");
            ASSERT_FALSE(done);
            second->release("INSERT INTO t VALUES (3, 9)");
        });
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, database_line(0) + table_line("q", 3)) << r.err;
    EXPECT_EQ(oracle("SELECT \"id\", \"n\" FROM \"q\" ORDER BY 1;"),
              (strings{"1\t7", "2\t8", "3\t9"}));
}

TEST_F(kestrun_snapshot, a_materialized_view_refreshed_while_the_run_waits_is_read_with_the_rest)
{
    // no lock is taken on a materialized view before the snapshot. its refresh writes rows
    // every snapshot sees: read with a snapshot older than the refresh, the view would meet t
    // without the row that came with the refresh. the query is read again instead
    pg.exec("CREATE MATERIALIZED VIEW m AS SELECT id * 10 AS id, n FROM t");
    const std::string owner = test_pg_server::get().user;
    // the query's planning holds m and waits for t; the second session, queued behind it for
    // m, holds m when the query's read comes
    std::unique_ptr<test_pg_hold> hold = test_pg_hold::table(pg, "t");
    std::unique_ptr<queued_session> second;
    const kestrun_result r = run_while(
        {profile_as(owner, "q=SELECT m.id, t.n FROM m JOIN t ON m.id = t.id * 10")}, {},
        [&](const std::atomic<bool>& done) {
            test_wait_until([&] { return hold->reached() || done; }, "the run's planning at t");
            ASSERT_FALSE(done);
            second = std::make_unique<queued_session>(pg, "REFRESH MATERIALIZED VIEW m");
            test_wait_until([&] { return queued(*second); }, "the refresh queued for m");
            hold->release();
            test_wait_until([&] { return (second->holding() && run_waits_for("m", second->pid()))
                                         || done; },
                            "the run's read waiting for m");
            ASSERT_FALSE(done);
            second->release("INSERT INTO t VALUES (4, 10); REFRESH MATERIALIZED VIEW m");
        });
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, database_line(0) + table_line("q", 3)) << r.err;
    EXPECT_EQ(oracle("SELECT \"id\", \"n\" FROM \"q\" ORDER BY 1;"),
              (strings{"10\t7", "20\t8", "40\t10"}));
}
