// running one conversion again and again, as a DBA refreshes a target: each case is a source of
// several tables and a sequence of runs with changes between them; after each run its exit
// code, its report and the whole destination, compared with the source
//
// to add cases: a TEST_F of kestrun_rerun that gives run_cases() its cases, each a source setup
// and its steps. A step changes the source, runs kestrun in a mode (stopped at a held statement
// of the stand-in, if asked) and lists every Oracle table the schema must hold afterwards; a
// table compared with its source table holds that table's rows and keys unless the step gives
// others. Each case starts from an empty source and an empty Oracle schema.

#pragma once

#include "agent_fixture.hpp"
#include "test_wait.hpp"

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using strings = std::vector<std::string>;


// one Oracle table as a run must leave it
struct dest_table {
    std::string oracle;   // its name in Oracle
    // the source table (as SQL names it) whose rows and keys it holds; "" for a table the
    // runs do not make (the user's own): then rows and keys must be given
    std::string source;
    // its rows instead of the source's, each tab-separated with NULL as "~", in any order
    // (rows an earlier run left that a merge keeps, rows of a stopped run)
    std::optional<strings> rows = std::nullopt;
    // its keys and indexes instead of the source's (see keys_of), in any order
    std::optional<strings> keys = std::nullopt;
    // the Oracle columns compared with the source's columns in order; "*" all of them
    std::string columns = "*";
};

struct rerun_step {
    std::string what;
    std::string change;   // SQL on the source before the run; "" for none
    int mode;             // 0, 1, 2 as --mode=; 3 and 4 (merge with update) by a profile
    int exit_code;
    strings report;       // the run's standard output, line by line
    std::vector<dest_table> destination;   // every table of the Oracle schema afterwards
    // "N:PATTERN" (OCISIM_HOLD): the run is stopped by stop_signal once it is held at the
    // Nth statement that matches; exit_code and report are then those of the stopped run
    std::string stop_at = "";
    int stop_signal = SIGKILL;
    std::string faults = "";   // OCISIM_FAULTS for the run: statements Oracle refuses
    strings options = {};      // further options
    std::string oracle_change = "";   // statements of orasql on the Oracle schema before the run
    bool no_schema = true;     // the source's tables named without their schema
};

struct rerun_case {
    std::string name;
    std::string source;   // the source's tables and rows
    std::vector<rerun_step> steps;
};

inline std::string table(const std::string& name, int records)
{
    return "Converting table " + name + "(" + std::to_string(records) + " records)";
}

// rows and keys as the tests compare them: sorted
inline strings sorted(strings lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline strings split_rows(const std::string& text)
{
    return text.empty() ? strings{} : lines_of(text);
}


class kestrun_rerun : public kestrun_conversion {
protected:
    void run_cases(const std::vector<rerun_case>& cases)
    {
        for (const rerun_case& c : cases) {
            for (const std::string& t : oracle_tables())
                ora.sql("DROP TABLE \"" + t + "\" CASCADE CONSTRAINTS;\n");
            pg.exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
            run_case(c);
        }
    }

    // the report of a run over a source of that many tables: the database line, then the rest
    strings report(int tables, const strings& rest) const
    {
        strings lines{"Converting database " + pg.name() + "(" + std::to_string(tables)
                      + " tables)"};
        lines.insert(lines.end(), rest.begin(), rest.end());
        return lines;
    }

private:
    void run_case(const rerun_case& c)
    {
        pg.exec(c.source);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const rerun_step& s = c.steps[i];
            SCOPED_TRACE(c.name + ", run " + std::to_string(i + 1) + " (" + s.what + ")");
            if (!s.change.empty())
                pg.exec(s.change);
            if (!s.oracle_change.empty())
                ora.sql(s.oracle_change);
            const kestrun_result r = s.stop_at.empty() ? run_step(s) : stopped_run(s);
            EXPECT_EQ(r.exit_code, s.exit_code) << r.out << r.err;
            EXPECT_EQ(lines_of(r.out), s.report) << r.err;
            compare_destination(s.destination);
        }
    }

    std::vector<std::string> step_args(const rerun_step& s) const
    {
        if (s.mode > 2) {
            const test_pg_server& srv = test_pg_server::get();
            const std::string path = dir.write(
                "rerun.qlx", "[Generic settings]\r\n" + generic() + "\r\nmode="
                                 + std::to_string(s.mode) + "\r\nno schema="
                                 + (s.no_schema ? "1" : "0") + "\r\n[pgs settings]\r\n"
                                 + "host=" + srv.host + "\r\nuser=" + srv.user + "\r\npassword="
                                 + srv.password + "\r\n[Oracle settings]\r\nuser=" + ora.user()
                                 + "\r\npassword=" + ora.password() + "\r\n");
            std::vector<std::string> args{"--profile=" + path};
            args.insert(args.end(), s.options.begin(), s.options.end());
            return args;
        }
        std::vector<std::string> args = ora_args();
        const strings source = pg_args();
        args.insert(args.end(), source.begin(), source.end());
        if (s.no_schema)
            args.push_back("--no_schema");
        args.push_back("--mode=" + std::to_string(s.mode));
        args.insert(args.end(), s.options.begin(), s.options.end());
        return args;
    }

    std::vector<std::string> step_env(const rerun_step& s) const
    {
        std::vector<std::string> env = profile_environment();
        if (!s.faults.empty())
            env.push_back("OCISIM_FAULTS=" + s.faults);
        return env;
    }

    kestrun_result run_step(const rerun_step& s) const
    {
        return run_kestrun(step_args(s), step_env(s));
    }

    kestrun_result stopped_run(const rerun_step& s) const
    {
        const std::string held = dir.file("held");
        const std::string output = dir.file("stopped.out");
        std::vector<std::string> env = step_env(s);
        env.push_back("OCISIM_HOLD=" + s.stop_at);
        env.push_back("OCISIM_HOLD_FILE=" + held);
        kestrun_result r;
        {
            kestrun_process process(step_args(s), env, output);
            test_wait_until([&] { return access(held.c_str(), F_OK) == 0 || !process.running(); },
                            "the run held at " + s.stop_at);
            if (!process.running()) {
                ADD_FAILURE() << "the run ended before it was held at " << s.stop_at << "\n"
                              << test_read_file(output);
                return r;
            }
            r.exit_code = process.stop(s.stop_signal);
        }
        unlink(held.c_str());
        r.out = test_read_file(output);
        return r;
    }

    // the source table's rows as the destination shows them: text with NULL (and the empty
    // text Oracle keeps as NULL) as "~", bytea in hexadecimal digits, a boolean as 1 or 0
    strings source_rows(const std::string& table) const
    {
        const std::string columns = pg.query_value(
            "SELECT string_agg(CASE atttypid WHEN 'bytea'::regtype THEN "
            "format('coalesce(upper(encode(%I, ''hex'')), ''~'')', attname) "
            "WHEN 'boolean'::regtype THEN format('coalesce(%I::int::text, ''~'')', attname) "
            "ELSE format('coalesce(nullif(%I::text, ''''), ''~'')', attname) END, ', ' "
            "ORDER BY attnum) FROM pg_attribute WHERE attrelid = '" + table + "'::regclass "
            "AND attnum > 0 AND NOT attisdropped");
        return sorted(split_rows(pg.query_value("SELECT string_agg(concat_ws(E'\\t', " + columns
                                                + "), E'\\n') FROM " + table)));
    }

    // primary and unique keys as "name\tP" and "name\tU", indexes as "name\tUNIQUE" and
    // "name\tNONUNIQUE" (a key's own index included)
    strings source_keys(const std::string& table) const
    {
        return sorted(split_rows(pg.query_value(
            "SELECT string_agg(k, E'\\n') FROM (SELECT conname || E'\\t' || upper(contype::text) "
            "AS k FROM pg_constraint WHERE conrelid = '" + table + "'::regclass AND contype IN "
            "('p', 'u') UNION ALL SELECT c.relname || E'\\t' || CASE WHEN i.indisunique THEN "
            "'UNIQUE' ELSE 'NONUNIQUE' END FROM pg_index i JOIN pg_class c ON c.oid = "
            "i.indexrelid WHERE i.indrelid = '" + table + "'::regclass) s")));
    }

    strings oracle_keys(const std::string& table) const
    {
        return sorted(oracle("SELECT constraint_name, constraint_type FROM user_constraints "
                             "WHERE table_name = '" + table + "' AND constraint_type IN "
                             "('P', 'U');\nSELECT index_name, uniqueness FROM user_indexes "
                             "WHERE table_name = '" + table + "';"));
    }

    void compare_destination(const std::vector<dest_table>& expected) const
    {
        strings names;
        for (const dest_table& t : expected)
            names.push_back(t.oracle);
        const strings tables = sorted(oracle_tables());
        EXPECT_EQ(tables, sorted(names)) << "the tables of the schema";
        for (const dest_table& t : expected) {
            if (!std::binary_search(tables.begin(), tables.end(), t.oracle))
                continue;
            const strings rows = sorted(oracle("SELECT " + t.columns + " FROM \"" + t.oracle
                                               + "\";"));
            EXPECT_EQ(rows, t.rows ? sorted(*t.rows) : source_rows(t.source))
                << "rows of " << t.oracle;
            EXPECT_EQ(oracle_keys(t.oracle), t.keys ? sorted(*t.keys) : source_keys(t.source))
                << "keys of " << t.oracle;
        }
    }
};
