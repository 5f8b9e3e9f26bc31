/*
 * Checks that the program refuses bad inputs before it changes anything in Oracle, and that
 * accepted inputs with unusual content are read as intended. The inputs are profile values and
 * files, table list files, the PostgreSQL port and the log file. The kestrun_inputs fixture
 * prepares a source table t and an Oracle table t that differs from it. expect_refused checks the
 * messages and that the Oracle table is unchanged. profile writes a complete profile file, and
 * run_profile runs the program with that profile as its only argument. The last two tests use the
 * plain kestrun_conversion fixture, for names holding control characters and for the log file's
 * permissions.
 */
#include "agent_fixture.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using strings = std::vector<std::string>;
using namespace std::string_literals;

namespace {

// Shared tail of the table list messages about content; each test puts it after the specific
// reason.
const char tab_names_help[] = ".\nPlease verify the file is a text file with one table name per line.\n";

// an existing oracle table with a row the source does not have: the default mode would
// drop it, so a refused input must leave it exactly as it is
class kestrun_inputs : public kestrun_conversion {
protected:
    // The source row (1, 'new') differs from Oracle's rows (1, 'old') and (2, 'extra'). Any run
    // that reached conversion would therefore change what destination() returns.
    void SetUp() override
    {
        pg.exec("CREATE TABLE t (id int, v varchar(10)); INSERT INTO t VALUES (1, 'new')");
        ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER(11,0), \"v\" NVARCHAR2(10));\n"
                "INSERT INTO \"t\" VALUES (1, 'old');\nINSERT INTO \"t\" VALUES (2, 'extra');\n");
    }

    // Rows of the Oracle table t ordered by id, each as id and value separated by a tab.
    strings destination() const { return oracle("SELECT \"id\", \"v\" FROM \"t\" ORDER BY 1;"); }

    // A refused run exits with 255, prints exactly out and err, and leaves Oracle with only t and
    // its two original rows. The row check is what proves the default mode neither dropped nor
    // refilled the table.
    void expect_refused(const kestrun_result& r, const std::string& out, const std::string& err,
                        const std::string& what) const
    {
        EXPECT_EQ(r.exit_code, 255) << what;
        EXPECT_EQ(r.out, out) << what;
        EXPECT_EQ(r.err, err) << what;
        EXPECT_EQ(oracle_tables(), strings{"t"}) << what;
        EXPECT_EQ(destination(), (strings{"1\told", "2\textra"})) << what;
    }

    // a profile of the servers that selects t
    std::string profile(const std::string& name, const std::string& generic,
                        const std::string& oracle_extra = "") const
    {
        // The profile has CR LF sections. The generic settings hold the case's own keys, src and
        // dest. The Oracle section holds the login and oracle_extra. The selected tables list only
        // t, and the PostgreSQL section gives host and login but no port. The file is written
        // under name in the test directory and its path is returned.
        const test_pg_server& s = test_pg_server::get();
        // a key given twice with two values would refuse the profile: the case's own
        // "no schema" replaces the default one
        const std::string no_schema
            = generic.find("no schema") == std::string::npos ? "no schema=1\r\n" : "";
        return dir.write(
            name, "[Generic settings]\r\n" + generic + "\r\nsrc=" + pg.name() + "\r\ndest="
                      + ora.service() + "\r\n" + no_schema + "[Oracle settings]\r\nuser="
                      + ora.user() + "\r\npassword=" + ora.password() + "\r\n" + oracle_extra
                      + "\r\n[Selected Tables]\r\nt\r\n\r\n[pgs settings]\r\nhost=" + s.host
                      + "\r\nuser=" + s.user + "\r\npassword=" + s.password + "\r\n");
    }

    // the servers from the profile; the postgresql port comes from PGPORT
    kestrun_result run_profile(const std::string& generic, const std::string& oracle_extra) const
    {
        // The profile names no PostgreSQL port, so PGPORT in the environment is what points the
        // connection at the test server.
        std::vector<std::string> env = ora.environment();
        env.push_back("PGPORT=" + test_pg_server::get().port);
        return run_kestrun({"--profile=" + profile("p.qlx", generic, oracle_extra)}, env);
    }
};

} // namespace

// A flag value other than exactly 0 or 1, or a mode that is not one digit, refuses the whole
// profile. The Error block on stdout quotes the value and the key. One bad key among good ones, as
// in the third case, is enough. The value is quoted with its blanks, so "mode= -1" shows as ' -1',
// and the escape byte shows as \x1b.
TEST_F(kestrun_inputs, profile_value_that_does_not_read_refuses_the_whole_profile)
{
    struct value_case {
        std::string generic;
        std::string oracle_extra;
        std::string message;
    };
    const std::string flag = "': it must be 0 or 1. Please verify the profile.";
    const std::string digit = "': it must be one digit. Please verify the profile.";
    const value_case cases[] = {
        {"only definitions=false", "", "'false' for the key 'only definitions" + flag},
        {"skip indexes=no", "", "'no' for the key 'skip indexes" + flag},
        {"only definitions=1\r\nskip indexes=yes", "", "'yes' for the key 'skip indexes" + flag},
        {"", "uppercase=true", "'true' for the key 'uppercase" + flag},
        {"mode=two", "", "'two' for the key 'mode" + digit},
        {"mode=12", "", "'12' for the key 'mode" + digit},
        {"mode= -1", "", "' -1' for the key 'mode" + digit},
        {"mode=\x1b[2J", "", "'\\x1b[2J' for the key 'mode" + digit},
    };
    for (const value_case& c : cases) {
        const kestrun_result r = run_profile(c.generic, c.oracle_extra);
        expect_refused(r, "Error:\nInvalid profile value " + c.message + "\n", "",
                       c.generic + c.oracle_extra);
    }
    // the profile's own "no schema" is refused the same way
    const kestrun_result r = run_profile("no schema=true", "");
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.out, "Error:\nInvalid profile value 'true' for the key 'no schema" + flag + "\n");
}

// Each of these profiles is refused before any connection, with a message naming the path or the
// line. The cases are: empty, blank, or only a UTF-8 mark; a directory, pipe, device or symlink
// loop; oversized; holding a NUL byte or an overlong line; or failing partway through a read. They
// run through run_bounded, since a pipe with no writer or /dev/zero never reaches an end of file.
TEST_F(kestrun_inputs, profile_that_says_nothing_or_is_no_profile_text_is_refused_at_once)
{
    const std::string fifo = dir.file("fifo.qlx");
    // A named pipe with no writer, so opening it for reading blocks.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // far larger than any profile, on one line
    const std::string big = dir.write("big.qlx", "[Generic settings]\r\nsrc=" + std::string(50 << 20, 'x'));
    // Made canonical so that the path given to the program, the path in its message and
    // READ_FAULT_PATH are one string.
    const std::string failing = std::filesystem::canonical(dir.write("io.qlx", "[Generic settings]\r\n"));
    const std::string loop = dir.file("loop.qlx");
    // A symlink to its own name: opening it fails with ELOOP, which must be reported as
    // unreadable, not as missing.
    ASSERT_EQ(symlink("loop.qlx", loop.c_str()), 0);
    const auto file = [](const std::string& path) { return "Error:\nProfile '" + path + "' "; };
    const std::string wrong_path = ". Please verify the correct path/name was given.\n";
    const std::string not_a_profile = ". Please verify that the file is a conversion profile.\n";
    const std::string empty = "is empty: it names no table and no setting" + wrong_path;
    struct profile_case {
        std::string path;
        std::string out;
        std::vector<std::string> env;
    };
    std::vector<profile_case> cases;
    // what a failed copy or a full disk leaves
    for (const std::string bytes : {"", " \r\n\t\r\n\n", "\xEF\xBB\xBF", "\xEF\xBB\xBF\r\n \r\n"}) {
        const std::string path = dir.write("empty" + std::to_string(cases.size()) + ".qlx", bytes);
        cases.push_back({path, file(path) + empty, {}});
    }
    // The s suffix makes a std::string literal, so the NUL byte and the text after it stay in the
    // content.
    const std::string nul = dir.write("nul.qlx", "[Generic settings]\r\nsrc=a\0b\r\n"s);
    const std::string long_line
        = dir.write("long.qlx", "[Generic settings]\r\n\r\nsrc=" + std::string(65533, 'x') + "\r\n");
    // The failing case preloads the fault library for that file. Reading then ends in an
    // input/output error rather than at the end of the file, and the program must report it
    // instead of using the part it got.
    cases.insert(cases.end(), {
        {dir.path(), file(dir.path()) + "cannot be read: it is a directory, not a file" + wrong_path, {}},
        {fifo, file(fifo) + "cannot be read: it is a device or a pipe, not a file" + wrong_path, {}},
        {"/dev/zero", file("/dev/zero") + "cannot be read: it is a device or a pipe, not a file" + wrong_path, {}},
        // there, but it does not open: not "does not exist"
        {loop, file(loop) + "cannot be read: " + std::strerror(ELOOP)
                   + ". Please verify the path and that the file may be read.\n", {}},
        {big, file(big) + "cannot be read: it is larger than 8 MiB, which no profile is" + not_a_profile, {}},
        {nul, "Error:\nLine 2 of the profile holds a NUL byte, which no profile text holds" + not_a_profile, {}},
        {long_line,
         "Error:\nLine 3 of the profile is longer than 65536 bytes, and a profile line holds at most "
         "4095 bytes" + not_a_profile, {}},
        // a read that fails is no end of the file
        {failing,
         file(failing) + "cannot be read: Input/output error. Please verify that the file can be read "
                         "to its end.\n",
         {"LD_PRELOAD=" SANITIZER_PRELOAD READ_FAULT_LIB, "READ_FAULT_PATH=" + failing,
          "READ_FAULT_AFTER=10"}},
    });
    // the servers are named on the command line: a profile taken as empty would run
    for (const profile_case& c : cases)
        expect_refused(run_bounded({"--profile=" + c.path}, c.env), c.out, "", c.path);
}

// Blanks around keys and values are accepted. Mode 2 skips the existing table, so Oracle keeps its
// old rows and only the database line is printed.
TEST_F(kestrun_inputs, profile_values_read_with_blanks_around_them)
{
    // mode 2 skips the existing table; "no schema" still on, so no second table appears
    const kestrun_result r = run_profile(
        "mode = 2 \r\nonly definitions= 0\r\nskip indexes = 1\r\nno schema = 1", "uppercase= 0");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, database_line(1));
    EXPECT_EQ(oracle_tables(), strings{"t"});
    EXPECT_EQ(destination(), (strings{"1\told", "2\textra"}));
}

TEST_F(kestrun_inputs, table_list_that_names_nothing_or_does_not_read_ends_the_program)
{
    struct list_case {
        std::string bytes;
        std::string err;
    };
    const std::string empty = "Table names file lists no table.\nPlease verify the correct "
                              "path/name was given.\n";
    const list_case cases[] = {
        {"", empty},
        {"\n\r\n\n", empty},
        {"\xEF\xBB\xBF\r\n", empty},
        {"t\nx\0y\n"s, "Table names file holds a NUL byte on line 2" + std::string(tab_names_help)},
        {"t\n" + std::string(65537, 'a') + "\nt\n",
         "Table names file has a line longer than 65536 bytes (line 2)"
             + std::string(tab_names_help)},
    };
    for (const list_case& c : cases) {
        const kestrun_result r = run({"--tab_file=" + dir.write("list.txt", c.bytes)});
        expect_refused(r, "", c.err, c.bytes.substr(0, 20) + "... (" + std::to_string(c.bytes.size()) + " bytes)");
    }

    // no file, one without an end, one far larger than any list: refused before it is read
    const std::string fifo = dir.file("fifo.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // 50 MiB on one unbroken line, above the 8 MiB limit, so it is refused by size before any line
    // is read.
    const std::string big = dir.write("big.txt", std::string(50 << 20, 'x'));
    const std::string loop_list = dir.file("loop.txt");
    ASSERT_EQ(symlink("loop.txt", loop_list.c_str()), 0);
    const std::string wrong_path = ", not a file.\nPlease verify the correct path/name was given.\n";
    const struct {
        std::string path;
        std::string err;
    } not_lists[] = {
        {dir.path(), "Table names file is a directory" + wrong_path},
        {fifo, "Table names file is a device or a pipe" + wrong_path},
        {"/dev/zero", "Table names file is a device or a pipe" + wrong_path},
        {loop_list, "Table names file cannot be read: " + std::string(std::strerror(ELOOP))
                        + ".\nPlease verify the path and that the file may be read.\n"},
        {big, "Table names file is larger than 8 MiB, which no list of tables is"
                  + std::string(tab_names_help)},
    };
    for (const auto& c : not_lists)
        expect_refused(run_bounded({"--tab_file=" + c.path}), "", c.err, c.path);
    kestrun_result r;

    // the disk fails after the first name: the part read is no list
    const std::string list = std::filesystem::canonical(dir.write("io.txt", "t\nu\nv\n"));
    // With the fault library preloaded for this file, reading ends in EIO partway. No name read
    // before the error may be converted, which expect_refused proves through Oracle's unchanged
    // rows.
    r = run({"--tab_file=" + list}, {"LD_PRELOAD=" SANITIZER_PRELOAD READ_FAULT_LIB,
                                     "READ_FAULT_PATH=" + list, "READ_FAULT_AFTER=2"});
    expect_refused(r, "",
                   "Table names file cannot be read: Input/output error.\nPlease verify the file "
                   "can be read to its end.\n",
                   "EIO");
}

// A line of exactly 65536 bytes is still accepted as a name, one byte below the refused 65537. It
// is reported as missing, and the last line t, which has no line end, is converted over the old
// rows.
TEST_F(kestrun_inputs, table_list_line_of_64_kib_is_still_a_name)
{
    const std::string name(65536, 'a');
    const kestrun_result r = run({"--tab_file=" + dir.write("list.txt", name + "\r\nt")});
    // the long name is no table: reported, and t is converted
    EXPECT_EQ(r.exit_code, 255);
    // EXPECT_TRUE instead of EXPECT_EQ, so that a failure prints only the first 200 bytes instead
    // of two 64 KiB strings.
    EXPECT_TRUE(r.err == "Table " + name + " not exists\n") << r.err.substr(0, 200);
    EXPECT_EQ(destination(), strings{"1\tnew"});
}

TEST_F(kestrun_inputs, postgresql_port_must_be_empty_or_1_to_65535)
{
    const test_pg_server& s = test_pg_server::get();
    // Any port that is not a plain decimal from 1 to 65535 is refused. That includes a leading
    // blank, trailing letters, 0, 65536 and a value beyond any integer range. PGPORT names a
    // reachable server, so a bad port that was silently ignored would show up as a conversion.
    for (const std::string port : {"abc", "-35036", "35036xyz", "0", "65536", " 5432", "99999999999"}) {
        // the default server through PGPORT would be reachable: it must not be used
        const kestrun_result r = run({"--pgport=" + port}, {"PGPORT=" + s.port});
        expect_refused(r, "", "Invalid PostgreSQL port\n", port);
    }
}

TEST_F(kestrun_inputs, log_file_that_cannot_be_written_is_refused_at_start)
{
    struct log_case {
        std::string path;
        std::string reason;
    };
    // /dev/full opens but fails every write with ENOSPC, and the test directory cannot be written
    // as a file. Both are refused at start with the system's error text.
    const log_case cases[] = {
        {"/dev/full", "No space left on device"},
        {dir.path(), "Is a directory"},
    };
    for (const log_case& c : cases) {
        const kestrun_result r = run({"--logfile=" + c.path});
        expect_refused(r,
                       "Error:\nLogfile cannot be written: " + c.reason
                           + ". Please verify the correct path was given.\n",
                       "", c.path);
    }
}

// Only root can give the file to user id 65534 with mode 0644. The program must then refuse it
// with the EPERM text and leave owner, mode and content as they were.
TEST_F(kestrun_inputs, log_file_of_another_user_is_refused_and_stays_theirs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: only root can give a file to another user and still open it";
    // root could narrow its mode, but the file, and the rows' values in it, would stay theirs
    const std::string log = dir.write("theirs.log", "their log\n");
    ASSERT_EQ(chmod(log.c_str(), 0644), 0);
    ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
    const kestrun_result r = run({"--logfile=" + log});
    expect_refused(r,
                   "Error:\nLogfile cannot be made readable by its owner alone: "
                       + std::string(std::strerror(EPERM))
                       + ". Please verify the correct path was given.\n",
                   "", log);
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(test_read_file(log), "their log\n");
}

// The log path may not be any input file. This covers the table list given directly, through ./,
// through a symlink or through a hard link, and the profile in either argument order. It also
// covers a profile whose own logfile key names itself and one whose logfile names a link to the
// list. Every refusal must leave each input's bytes as they were. The second loop shows that a
// separate log is accepted from the command line and from the profile.
TEST_F(kestrun_inputs, log_file_that_is_an_input_file_is_refused_before_it_is_emptied)
{
    const std::string list = dir.write("list.txt", "t\n");
    const std::string dotted = dir.path() + "/./list.txt";
    const std::string link = dir.file("link.txt");
    std::filesystem::create_symlink(list, link);
    const std::string hard = dir.file("hard.txt");
    std::filesystem::create_hard_link(list, hard);
    const std::string p = profile("p.qlx", "");
    const std::string self = dir.file("self.qlx");
    // The returned path is not kept, since self already holds the same path.
    profile("self.qlx", "logfile=" + self);
    const std::string to_list = profile("to_list.qlx", "logfile=" + link);
    std::vector<std::pair<std::string, std::string>> inputs;
    // Bytes of each input taken before any run, compared after every case.
    for (const std::string& path : {list, p, self, to_list})
        inputs.emplace_back(path, test_read_file(path));

    struct log_case {
        strings args;
        std::string log;
        std::string input;   // what the message calls it and its path
    };
    const std::string tab = "table names file '" + list + "'";
    const log_case cases[] = {
        {{"--tab_file=" + list, "--logfile=" + list}, list, tab},
        {{"--logfile=" + dotted, "--tab_file=" + list}, dotted, tab},
        {{"--logfile=" + link, "--mode=0", "--tab_file=" + list}, link, tab},
        {{"--tab_file=" + list, "--logfile=" + hard}, hard, tab},
        {{"--profile=" + p, "--logfile=" + p}, p, "profile '" + p + "'"},
        {{"--logfile=" + p, "--profile=" + p}, p, "profile '" + p + "'"},
        // the profile's own log key
        {{"--profile=" + self}, self, "profile '" + self + "'"},
        {{"--profile=" + to_list, "--tab_file=" + list}, link, tab},
        {{"--tab_file=" + list, "--profile=" + to_list}, link, tab},
    };
    for (const log_case& c : cases) {
        const std::string what = c.args[0] + " " + c.args.back();
        expect_refused(run(c.args),
                       "Error:\nLogfile name '" + c.log + "' specifies the " + c.input
                           + ". Please verify the correct path was given.\n",
                       "", what);
        for (const auto& [path, bytes] : inputs)
            EXPECT_EQ(test_read_file(path), bytes) << what << ": " << path;
    }

    // a log of its own, from the command line or from the profile
    const std::string log = dir.file("trace.log");
    for (const strings& args : {strings{"--tab_file=" + list, "--logfile=" + log},
                                strings{"--profile=" + profile("log.qlx", "logfile=" + log)}}) {
        // The profile case names no port, so PGPORT is needed for the run to reach the server and
        // convert t.
        const kestrun_result r = run(args, {"PGPORT=" + test_pg_server::get().port});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(destination(), strings{"1\tnew"});
        EXPECT_NE(test_read_file(log).find("Converting table t (1 records)"), std::string::npos);
        // Removed so the second run's trace is checked on its own.
        std::filesystem::remove(log);
    }
    EXPECT_EQ(test_read_file(list), "t\n");
}

// names that could break or forge console lines: converted as they are, shown escaped
TEST_F(kestrun_conversion, names_with_control_characters_are_shown_escaped_on_one_line)
{
    // The names hold a newline, a carriage return, an escape sequence, a U+202E character and a
    // literal backslash followed by x0a.
    pg.exec("CREATE TABLE \"a\nb\" (id int); INSERT INTO \"a\nb\" VALUES (1);"
            "CREATE TABLE \"c\rd\" (id int); INSERT INTO \"c\rd\" VALUES (2);"
            "CREATE TABLE \"e\x1b[2Jf\" (id int); INSERT INTO \"e\x1b[2Jf\" VALUES (3);"
            "CREATE TABLE \"g\u202eh\" (id int); INSERT INTO \"g\u202eh\" VALUES (4);"
            "CREATE TABLE \"i\\x0aj\" (id int); INSERT INTO \"i\\x0aj\" VALUES (5)");
    const std::string log = dir.file("trace.log");
    kestrun_result r = run({"--logfile=" + log});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, database_line(5) + table_line("a\\x0ab", 1) + table_line("c\\x0dd", 1)
                         + table_line("e\\x1b[2Jf", 1) + table_line("g\\u202eh", 1)
                         + table_line("i\\\\x0aj", 1));
    EXPECT_EQ(r.err, "");
    // the trace keeps the names as they are
    const std::string trace = test_read_file(log);
    for (const std::string name : {"a\nb", "c\rd", "e\x1b[2Jf", "g\u202eh", "i\\x0aj"})
        EXPECT_NE(trace.find("Converting table " + name + " (1 records)"), std::string::npos)
            << name;
    // every row arrived, under the names oracle accepts
    const strings tables = oracle_tables();
    // Oracle holds five tables whatever names it gives them, and their ids together are exactly 1
    // to 5.
    ASSERT_EQ(tables.size(), 5u);
    strings ids;
    for (const std::string& table : tables)
        for (const std::string& id : oracle("SELECT \"id\" FROM \"" + table + "\";"))
            ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (strings{"1", "2", "3", "4", "5"}));

    // the context of an error block and a name inside its text
    pg.exec("DROP TABLE \"a\nb\", \"c\rd\", \"e\x1b[2Jf\", \"g\u202eh\", \"i\\x0aj\";"
            "CREATE TABLE \"k\nl\" (id int, \"m\x1bn\" text);"
            "CREATE UNIQUE INDEX \"u\u202eq\" ON \"k\nl\" (\"m\x1bn\");"
            "INSERT INTO \"k\nl\" VALUES (1, 'v')");
    r = run({});
    EXPECT_EQ(r.exit_code, 255);
    // The table name that gives the error block its context is escaped, and so are the index and
    // column names inside the message.
    EXPECT_EQ(r.out, database_line(1) + table_line("k\\x0al", 1)
                         + "Error:\nk\\x0al: Index u\\u202eq was not created: column m\\x1bn is "
                           "stored as a large object, which Oracle cannot index\n");

    // a missing table
    r = run({"--tab_file=" + dir.write("list", "no\x1bsuch\n")});
    EXPECT_EQ(r.exit_code, 255);
    // The missing name on stderr is escaped the same way as names on stdout.
    EXPECT_EQ(r.err, "Table no\\x1bsuch not exists\n");
}

// the trace holds every row's values: only its owner reads it
TEST_F(kestrun_conversion, log_file_is_its_owners_alone)
{
    pg.exec("CREATE TABLE t (id int, secret varchar(20)); INSERT INTO t VALUES (1, 'hunter2')");
    const std::string fresh = dir.file("fresh.log");
    const std::string old = dir.write("old.log", "an earlier run\n");
    // The old log starts group-writable and with earlier content. After each run both logs must be
    // mode 0600 and hold only this run's trace, including the row's value.
    ASSERT_EQ(chmod(old.c_str(), 0664), 0);
    for (const std::string& log : {fresh, old}) {
        const kestrun_result r = run({"--logfile=" + log, "--mode=0"});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        struct stat st {};
        ASSERT_EQ(stat(log.c_str(), &st), 0) << log;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << log;
        const std::string trace = test_read_file(log);
        EXPECT_NE(trace.find("hunter2"), std::string::npos) << log;
        EXPECT_EQ(trace.find("an earlier run"), std::string::npos) << log;
    }
}
