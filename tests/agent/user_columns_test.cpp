// merges into tables the user made in Oracle, with column types this tool never creates,
// and Oracle's messages about them as the client gives them

#include "agent_fixture.hpp"

#include <string>
#include <vector>

using strings = std::vector<std::string>;

namespace {

// True when part occurs anywhere in text; an empty part is always found, so callers pass the exact
// message text they expect to appear.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// a text longer than one piece of the large-object writer, of one-, two- and four-byte
// characters and a surrogate pair
std::string long_text()
{
    // text.size() counts bytes, not characters: each piece mixes one-byte Latin letters, two-byte
    // ü, ß and Greek letters, and a four-byte emoji, so the byte count grows faster than the
    // character count.
    std::string text;
    // the loop stops only after a whole piece has been added, so the text ends on a piece boundary
    // and never splits a multi-byte character.
    while (text.size() < 700000)
        text += "Grüße, Ελλάδα 😀 ";
    return text;
}

} // namespace

// a plain merge into an Oracle table the user created first, with NCLOB, BINARY_FLOAT and
// BINARY_DOUBLE columns; values that the binary types cannot hold are replaced and counted, and
// every other value must arrive exactly.
TEST_F(kestrun_conversion, merge_into_users_nclob_and_binary_number_columns_arrives_exact)
{
    const std::string text = long_text();
    // each float8 pair is chosen against single and double precision: 1e-300 is below the smallest
    // BINARY_FLOAT but holds in BINARY_DOUBLE, 1e39 is past the largest BINARY_FLOAT, 16777217
    // needs 25 bits, -2.5e-320 and -5e-324 are subnormal doubles, and NaN and Infinity hold in
    // neither column.
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, note text, f float8, d float8);"
            "INSERT INTO t VALUES (1, '" + text + "', 0.1, 0.1),"
            "(2, 'ä', 1e-300, 1e-300), (3, NULL, -2.5, -2.5e-320), (4, '', 1e39, NULL),"
            "(5, 'x', NULL, 1.7976931348623157e308), (6, 'y', 16777217, -5e-324),"
            "(7, 'z', 'NaN', 'Infinity')");
    // the Oracle table exists before the run, so the tool has to write into these column types
    // instead of creating its own.
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER(11,0) PRIMARY KEY, \"note\" NCLOB, "
            "\"f\" BINARY_FLOAT, \"d\" BINARY_DOUBLE);\n");
    // the exit code 255 goes with the reported replacements, even though all seven rows are
    // written.
    const kestrun_result r = run({"--mode=1"});
    // the expected counts follow from the values: f loses 1e39 and NaN (2 beyond range) and 1e-300
    // (1 too small, written as 0); d loses only Infinity (1 beyond range). The check fixes the
    // order as d before f.
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    // the replaced values are told as for NUMBER; nothing else
    EXPECT_EQ(r.out, database_line(1) + table_line("t", 7)
                         + "Error:\nt: 1 value(s) of column d were beyond the Oracle number range "
                           "and were written as the column default or NULL\n"
                           "Error:\nt: 2 value(s) of column f were beyond the Oracle number range "
                           "and were written as the column default or NULL\n"
                           "Error:\nt: 1 value(s) of column f were too small for an Oracle number "
                           "and were written as 0\n")
        << r.err;
    // doubles exact, rounded to single precision in BINARY_FLOAT; NULL stays NULL
    EXPECT_EQ(oracle("SELECT \"id\", TO_CHAR(\"f\"), TO_CHAR(\"d\") FROM \"t\" ORDER BY 1;"),
              (strings{"1\t1.0E-001\t1.0E-001", "2\t0\t1.0E-300", "3\t-2.5E+000\t-2.5E-320",
                       "4\t~\t~", "5\t~\t1.7976931348623157E+308", "6\t1.6777216E+007\t-5.0E-324",
                       "7\t~\t~"}));
    // the whole text of about 700000 bytes must come back unchanged through the large-object
    // writer, surrogate pair included.
    EXPECT_EQ(oracle("SELECT \"note\" FROM \"t\" WHERE \"id\" = 1;"), strings{text});
    // an empty source text arrives as an NCLOB of length 0, not as NULL, while row 3's NULL stays
    // NULL; ~ is how NULL shows in these rows.
    EXPECT_EQ(oracle("SELECT \"id\", LENGTH(\"note\") FROM \"t\" WHERE \"id\" > 1 ORDER BY 1;"),
              (strings{"2\t1", "3\t~", "4\t0", "5\t1", "6\t1", "7\t1"}));
    // the user's definition stays as it was
    EXPECT_EQ(oracle("SELECT column_name, data_type, nullable FROM user_tab_columns WHERE "
                     "table_name = 't' ORDER BY column_id;"),
              (strings{"id\tNUMBER\tN", "note\tNCLOB\tY", "f\tBINARY_FLOAT\tY",
                       "d\tBINARY_DOUBLE\tY"}));
}

// the first run fills the Oracle table; the second, through a profile with mode=4, has to rewrite
// the existing rows of the user's NCLOB and binary number columns.
TEST_F(kestrun_conversion, merge_with_update_rewrites_users_nclob_and_binary_number_columns)
{
    // rows 1 and 2 hold values that every column type keeps, so the first run must finish with
    // exit code 0.
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, note text, f float8, d float8);"
            "INSERT INTO t VALUES (1, 'a', 1, 1), (2, 'b', 2, 2)");
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER(11,0) PRIMARY KEY, \"note\" NCLOB, "
            "\"f\" BINARY_FLOAT, \"d\" BINARY_DOUBLE);\n");
    ASSERT_EQ(run({"--mode=1"}).exit_code, 0);
    // longer than a text literal holds, so that the update writes it in pieces
    std::string text;
    // each piece is 18 bytes of Greek letters and an emoji, so the text passes 9000 bytes on a
    // piece boundary.
    while (text.size() < 9000)
        text += "Ελλάδα 😀 ";
    // 2.5e-310 is a subnormal double that BINARY_DOUBLE keeps, Infinity does not fit BINARY_FLOAT,
    // and -0.0 checks how negative zero arrives; expected below as 0.
    pg.exec("UPDATE t SET note = '" + text + "', f = 0.1, d = 2.5e-310 WHERE id = 1;"
            "UPDATE t SET f = 'Infinity', d = -0.0 WHERE id = 2");
    const test_pg_server& s = test_pg_server::get();
    // the profile is written with CRLF line ends and names the source, the Oracle service, mode=4
    // and the login of both servers, so the run needs no other arguments.
    const std::string profile = dir.write(
        "update.qlx", "[Generic settings]\r\nsrc=" + pg.name() + "\r\ndest=" + ora.service()
                          + "\r\nmode=4\r\nno schema=1\r\n[Oracle settings]\r\nuser=" + ora.user()
                          + "\r\npassword=" + ora.password() + "\r\n[pgs settings]\r\nhost="
                          + s.host + "\r\nuser=" + s.user + "\r\npassword=" + s.password + "\r\n");
    // the port of the source server goes through the PGPORT environment variable because the
    // profile's pgs section carries only host, user and password.
    std::vector<std::string> env = ora.environment();
    env.push_back("PGPORT=" + s.port);
    // the profile run reports only the Infinity in f; the 0.1, the subnormal d and -0.0 need no
    // replacement.
    const kestrun_result r = run_kestrun({"--profile=" + profile}, env);
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    EXPECT_EQ(r.out, database_line(1) + table_line("t", 2)
                         + "Error:\nt: 1 value(s) of column f were beyond the Oracle number range "
                           "and were written as the column default or NULL\n");
    // 0.1 in BINARY_FLOAT prints as 1.0E-001 after rounding to single precision, 2.5e-310 keeps
    // its subnormal value, and -0.0 comes back as 0.
    EXPECT_EQ(oracle("SELECT \"id\", TO_CHAR(\"f\"), TO_CHAR(\"d\") FROM \"t\" ORDER BY 1;"),
              (strings{"1\t1.0E-001\t2.5E-310", "2\t~\t0"}));
    EXPECT_EQ(oracle("SELECT \"note\" FROM \"t\" ORDER BY \"id\";"), (strings{text, "b"}));
}

// a NOT NULL on the user's BINARY_DOUBLE column must stay, so Oracle itself refuses the NULL of
// record 2 while record 1 is written.
TEST_F(kestrun_conversion, binary_number_columns_keep_their_not_null_and_refuse_a_null)
{
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, d float8);"
            "INSERT INTO t VALUES (1, 1.5), (2, NULL)");
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER(11,0) PRIMARY KEY, \"d\" BINARY_DOUBLE NOT NULL);\n");
    const kestrun_result r = run({"--mode=1"});
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    // the refusal is reported with its record number and Oracle's ORA-01400.
    EXPECT_TRUE(contains(r.out, "Error:\nt, record #2: ORA-01400")) << r.out;
    // the phrase is not to appear anywhere in the output, so the error reaches the user as
    // Oracle's own message for the record.
    EXPECT_FALSE(contains(r.out, "NOT NULL constraint")) << r.out;
    // only row 1 arrives, and 1.5 prints as 1.5E+000.
    EXPECT_EQ(oracle("SELECT \"id\", TO_CHAR(\"d\") FROM \"t\";"), strings{"1\t1.5E+000"});
    EXPECT_EQ(oracle("SELECT nullable FROM user_tab_columns WHERE table_name = 't' AND "
                     "column_name = 'd';"),
              strings{"N"});
}

// a message longer than 255 characters has to reach the output uncut, ending with its closing
// parenthesis and a newline.
TEST_F(kestrun_conversion, oracle_messages_reach_the_user_whole)
{
    // a user name of 128 characters makes ORA-12899 longer than 255 characters
    const std::string user(128, 'U');
    const std::string table(30, 't');
    const std::string column(30, 'c');
    // a schema of its own with a 128-character name, since ORA-12899 quotes the user, table and
    // column names in full.
    test_ora_schema own(user, "secret");
    own.sql("CREATE TABLE \"" + table + "\" (\"id\" NUMBER(11,0) PRIMARY KEY, \"" + column
            + "\" VARCHAR2(1));\n");
    pg.exec("CREATE TABLE " + table + " (id int PRIMARY KEY, " + column + " text);"
            "INSERT INTO " + table + " VALUES (1, 'abcde')");
    // the run writes as that user, and the source arguments come from pg_args after the Oracle
    // ones.
    std::vector<std::string> args{"--no_schema", "--mode=1", "--dest=" + own.service(),
                                  "--oraclu=" + user, "--oraclp=secret"};
    for (const std::string& a : pg_args())
        args.push_back(a);
    const kestrun_result r = run_kestrun(args, own.environment());
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    // 'abcde' has 5 characters against a VARCHAR2(1), so Oracle reports actual 5 and maximum 1.
    const std::string message = "ORA-12899: value too large for column \"" + user + "\".\"" + table
                                + "\".\"" + column + "\" (actual: 5, maximum: 1)";
    // guards the premise, so that the next check really covers a message past 255 characters.
    ASSERT_GT(message.size(), 255u);
    EXPECT_TRUE(contains(r.out, "Error:\n" + table + ", record #1: " + message + "\n")) << r.out;
}

// a source timestamp with up to six fractional digits is rounded to the scale of each user
// TIMESTAMP column, by merge and merge with update alike, and the key is a TIMESTAMP(6) column
// itself.
TEST_F(kestrun_conversion, merges_into_users_timestamp_columns_keep_the_fraction_of_their_scale)
{
    // the key is a TIMESTAMP too: merge with update finds its rows by it
    struct {
        const char* source;
        const char* t0;
        const char* t3;
        const char* t6;
        const char* t9;
    } cases[] = {
        // in the order of the key
        {"2024-02-28 23:59:59.4999", "2024-02-28 23:59:59.000000000",
         "2024-02-28 23:59:59.500000000", "2024-02-28 23:59:59.499900000",
         "2024-02-28 23:59:59.499900000"},
        {"2024-05-06 10:00:00.123456", "2024-05-06 10:00:00.000000000",
         "2024-05-06 10:00:00.123000000", "2024-05-06 10:00:00.123456000",
         "2024-05-06 10:00:00.123456000"},
        {"2024-05-06 10:00:00.75", "2024-05-06 10:00:01.000000000",
         "2024-05-06 10:00:00.750000000", "2024-05-06 10:00:00.750000000",
         "2024-05-06 10:00:00.750000000"},
        // half a unit rounds up, here into the next year
        {"2024-12-31 23:59:59.9995", "2025-01-01 00:00:00.000000000",
         "2025-01-01 00:00:00.000000000", "2024-12-31 23:59:59.999500000",
         "2024-12-31 23:59:59.999500000"},
    };
    // t0 to t9 start as NULL; day is a date and z a timestamptz, both taken from the same source
    // text.
    pg.exec("CREATE TABLE t (k timestamp PRIMARY KEY, t0 timestamp, t3 timestamp, t6 timestamp,"
            " t9 timestamp, day date, z timestamptz)");
    // the same source text fills the key, day and z of each row.
    for (const auto& c : cases)
        pg.exec("INSERT INTO t VALUES ('" + std::string(c.source) + "', NULL, NULL, NULL, NULL, '"
                + c.source + "', '" + c.source + "')");
    // a TIMESTAMP without a scale has six digits, which is why t6 and z expect the same text as t9
    // for these sources.
    ora.sql("CREATE TABLE \"t\" (\"k\" TIMESTAMP(6) PRIMARY KEY, \"t0\" TIMESTAMP(0), "
            "\"t3\" TIMESTAMP(3), \"t6\" TIMESTAMP, \"t9\" TIMESTAMP(9), \"day\" TIMESTAMP(3), "
            "\"z\" TIMESTAMP);\n");
    const std::string ff9 = "'YYYY-MM-DD HH24:MI:SS.FF9'";
    const std::string select = "SELECT TO_CHAR(\"t0\", " + ff9 + "), TO_CHAR(\"t3\", " + ff9
                               + "), TO_CHAR(\"t6\", " + ff9 + "), TO_CHAR(\"t9\", " + ff9
                               + "), TO_CHAR(\"day\", " + ff9 + "), TO_CHAR(\"z\", " + ff9
                               + ") FROM \"t\" ORDER BY \"k\";";
    // after the first run t0 to t9 are still NULL; day holds the first 10 characters of the
    // source, the date, at midnight, and z holds the source at six digits.
    strings nulls;
    for (const auto& c : cases)
        nulls.push_back(std::string("~\t~\t~\t~\t") + std::string(c.source, 10)
                        + " 00:00:00.000000000\t" + c.t6);

    // a timestamptz written into a plain TIMESTAMP raises no report, so the output is only the
    // database and table lines.
    kestrun_result r = run({"--mode=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, database_line(1) + table_line("t", 4)) << r.err;
    EXPECT_EQ(oracle(select), nulls);

    // the update writes as the insert does, into the row of that key
    pg.exec("UPDATE t SET t0 = k, t3 = k, t6 = k, t9 = k");
    // mode=4 through the profile, after the source copied each key into t0 to t9.
    r = run_kestrun({"--profile=" + profile("u.qlx", generic() + "\r\nmode=4\r\nno schema=1", "t")},
                    profile_environment());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, database_line(1) + table_line("t", 4)) << r.err;
    // each column rounds the key to its scale: 23:59:59.4999 gives 59.000 at scale 0 and 59.500 at
    // scale 3, and 2024-12-31 23:59:59.9995 at scale 3 carries through seconds, minutes, hours and
    // days into 2025-01-01 00:00:00.000.
    strings updated;
    for (const auto& c : cases)
        updated.push_back(std::string(c.t0) + "\t" + c.t3 + "\t" + c.t6 + "\t" + c.t9 + "\t"
                          + std::string(c.source, 10) + " 00:00:00.000000000\t" + c.t6);
    EXPECT_EQ(oracle(select), updated);
    // still four rows, so each update found its row by the TIMESTAMP key instead of adding one.
    EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"t\";"), strings{"4"});
    // the user's definition stays as it was
    EXPECT_EQ(oracle("SELECT data_type FROM user_tab_columns WHERE table_name = 't' ORDER BY "
                     "column_id;"),
              (strings{"TIMESTAMP(6)", "TIMESTAMP(0)", "TIMESTAMP(3)", "TIMESTAMP(6)",
                       "TIMESTAMP(9)", "TIMESTAMP(3)", "TIMESTAMP(6)"}));
}

// rounding that would pass 9999-12-31 is refused with the record and the column's scale, and the
// rest of the table is still written.
TEST_F(kestrun_conversion, a_timestamp_its_scale_would_round_past_the_year_9999_is_refused)
{
    // at scale 0, .4 rounds down to 23:59:59, while .5 would round up into the year 10000.
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, ts timestamp);"
            "INSERT INTO t VALUES (1, '9999-12-31 23:59:59.4'), (2, '9999-12-31 23:59:59.5')");
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER(11,0) PRIMARY KEY, \"ts\" TIMESTAMP(0));\n");
    const kestrun_result r = run({"--mode=1"});
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    // the value is shown with six fractional digits, as the source holds it, and the scale as 0
    // digits.
    EXPECT_TRUE(contains(r.out, "Error:\nt, record #2: Column ts cannot hold 9999-12-31 "
                                "23:59:59.500000: rounded to 0 fractional digits it would be past "
                                "the year 9999\n"))
        << r.out;
    // only record 1 arrives, with its fraction dropped.
    EXPECT_EQ(oracle("SELECT \"id\", TO_CHAR(\"ts\", 'YYYY-MM-DD HH24:MI:SS.FF3') FROM \"t\";"),
              strings{"1\t9999-12-31 23:59:59.000"});
}

// local times written into the user's columns WITH TIME ZONE or WITH LOCAL TIME ZONE get the
// Oracle session's zone; each such column is reported once with its count of values.
TEST_F(kestrun_conversion, dates_written_into_users_columns_with_a_time_zone_are_reported)
{
    // the source's local times carry no offset: Oracle's session decides it
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, z timestamptz, l timestamp, d timestamp);"
            "INSERT INTO t VALUES (1, '2024-05-06 10:00:00.75', '2024-05-06 10:00:00.5', "
            "'2024-05-06 10:00:00.25'), (2, NULL, '2024-05-06 11:00:00', NULL)");
    // z keeps three fractional digits, l the default six, and d is a DATE without any fraction.
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER(11,0) PRIMARY KEY, \"z\" TIMESTAMP(3) WITH TIME "
            "ZONE, \"l\" TIMESTAMP WITH LOCAL TIME ZONE, \"d\" DATE);\n");
    const kestrun_result r = run({"--mode=1"});
    // exit code 255 comes from the two reports alone; both rows are written.
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    // only non-NULL values are counted: l has 2, z only 1 since row 2's z is NULL, and the DATE
    // column d is not reported. The check fixes the order as l before z.
    EXPECT_EQ(r.out, database_line(1) + table_line("t", 2)
                         + "Error:\nt: 2 value(s) of column l were written as local times without "
                           "their offset: Oracle gave them the time zone of its session\n"
                           "Error:\nt: 1 value(s) of column z were written as local times without "
                           "their offset: Oracle gave them the time zone of its session\n")
        << r.err;
    // the fraction arrives; a DATE column drops it as before
    EXPECT_EQ(oracle("SELECT \"id\", TO_CHAR(\"z\", 'HH24:MI:SS.FF6'), TO_CHAR(\"l\", "
                     "'HH24:MI:SS.FF6'), TO_CHAR(\"d\", 'HH24:MI:SS') FROM \"t\" ORDER BY 1;"),
              (strings{"1\t10:00:00.750000\t10:00:00.500000\t10:00:00", "2\t~\t11:00:00.000000\t~"}));
}

// an empty text and an empty bytea become large objects of length 0 under NOT NULL; each NULL is
// refused by Oracle with its record number.
TEST_F(kestrun_conversion, an_empty_value_for_the_users_not_null_large_object_is_written_empty)
{
    // an empty large object is no NULL: the row is written; a NULL is refused with its record
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, body text, pic bytea);"
            "INSERT INTO t VALUES (1, '', '\\x'), (2, NULL, '\\x01'), (3, 'b', NULL)");
    // both large-object columns are NOT NULL, so rows 2 and 3 fail on different columns.
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER(11,0) PRIMARY KEY, \"body\" CLOB NOT NULL, "
            "\"pic\" BLOB NOT NULL);\n");
    const kestrun_result r = run({"--mode=1"});
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Error:\nt, record #2: ORA-01400")) << r.out;
    EXPECT_TRUE(contains(r.out, "Error:\nt, record #3: ORA-01400")) << r.out;
    // after the refused records comes a summary with the count of records not written and the
    // total.
    EXPECT_TRUE(contains(r.out, "Error:\nt: 2 of 3 records were not written\n")) << r.out;
    // only row 1 remains, with both lengths 0.
    EXPECT_EQ(oracle("SELECT \"id\", DBMS_LOB.GETLENGTH(\"body\"), DBMS_LOB.GETLENGTH(\"pic\") "
                     "FROM \"t\";"),
              strings{"1\t0\t0"});
}

// source dates and timestamps written into the user's NVARCHAR2, VARCHAR2 and CLOB columns must
// arrive as text with the full year and the time, not in the session's date format.
TEST_F(kestrun_conversion, dates_merged_into_users_text_columns_keep_their_time_and_century)
{
    // oracle would print a DATE in its session's format (02-JAN-20): the text is the one a
    // CLOB gets, with the fraction of a second, by merge and by merge with update alike
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, n timestamp, v timestamp, c timestamp, d date);"
            "INSERT INTO t VALUES (1, '2020-01-02 03:04:05', '1999-12-31 23:59:58.25', "
            "'2020-01-02 03:04:05.123456', '1999-12-31'), (2, NULL, NULL, NULL, NULL)");
    // row 2 exists in Oracle already, and its source row is all NULL.
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER PRIMARY KEY, \"n\" NVARCHAR2(40), "
            "\"v\" VARCHAR2(40), \"c\" CLOB, \"d\" NVARCHAR2(40));\n"
            "INSERT INTO \"t\" VALUES (2, 'old', 'old', 'old', 'old');\n");
    const std::string select = "SELECT \"id\", \"n\", \"v\", \"c\", \"d\" FROM \"t\" ORDER BY 1;";
    // the plain merge writes row 1 and leaves the existing row 2 as it was, 'old' in each column.
    kestrun_result r = run({"--mode=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // fractions keep only their significant digits (.25, .123456), a time without a fraction has
    // none, and a date shows only its day.
    EXPECT_EQ(oracle(select), (strings{"1\t2020-01-02 03:04:05\t1999-12-31 23:59:58.25\t"
                                       "2020-01-02 03:04:05.123456\t1999-12-31",
                                       "2\told\told\told\told"}));

    // in an UPDATE, v = n reads the old n, which is NULL for row 2, so v becomes NULL; 2087 checks
    // that the century is kept.
    pg.exec("UPDATE t SET n = '1987-06-05 04:03:02.5', v = n, c = '2001-02-03 00:00:00.000001',"
            " d = '2087-06-05' WHERE id = 2");
    r = run_kestrun({"--profile=" + profile("u.qlx", generic() + "\r\nmode=4\r\nno schema=1", "t")},
                    profile_environment());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // merge with update rewrites row 2, including the NULL in v, with the same text rules as the
    // plain merge.
    EXPECT_EQ(oracle(select), (strings{"1\t2020-01-02 03:04:05\t1999-12-31 23:59:58.25\t"
                                       "2020-01-02 03:04:05.123456\t1999-12-31",
                                       "2\t1987-06-05 04:03:02.5\t~\t2001-02-03 00:00:00.000001\t"
                                       "2087-06-05"}));
}

// source numbers written into the user's text columns must arrive as the source shows them,
// neither in Oracle's NUMBER form nor as fixed-width doubles.
TEST_F(kestrun_conversion, numbers_merged_into_users_text_columns_keep_the_sources_text)
{
    // oracle would print a NUMBER its own way (.1 for 0.1) and a double arrived in a fixed
    // width (7.000000000000000e-002): a text column gets the text the source shows
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, n numeric, v float8, c float8, r real);"
            "INSERT INTO t VALUES (1, 0.1, 0.07, 0.07, 0.1), (2, NULL, NULL, NULL, NULL)");
    // as before, row 2 exists already with 'old' in each text column.
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER PRIMARY KEY, \"n\" NVARCHAR2(40), "
            "\"v\" VARCHAR2(40), \"c\" CLOB, \"r\" NVARCHAR2(40));\n"
            "INSERT INTO \"t\" VALUES (2, 'old', 'old', 'old', 'old');\n");
    const std::string select = "SELECT \"id\", \"n\", \"v\", \"c\", \"r\" FROM \"t\" ORDER BY 1;";
    kestrun_result r = run({"--mode=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // 0.1 keeps its leading zero, float8 0.07 has its short text, and real 0.1 arrives as 0.1, not
    // with the digits of single precision.
    EXPECT_EQ(oracle(select), (strings{"1\t0.1\t0.07\t0.07\t0.1", "2\told\told\told\told"}));

    // -0.5, 1e-300 and 1e+126 are the forms the source prints, which the update must keep,
    // exponents included.
    pg.exec("UPDATE t SET n = -0.5, v = 1e-300, c = 1e+126, r = 3.25 WHERE id = 2");
    r = run_kestrun({"--profile=" + profile("u.qlx", generic() + "\r\nmode=4\r\nno schema=1", "t")},
                    profile_environment());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // the mode=4 run writes row 2 with exactly these texts.
    EXPECT_EQ(oracle(select), (strings{"1\t0.1\t0.07\t0.07\t0.1",
                                       "2\t-0.5\t1e-300\t1e+126\t3.25"}));
}

// a uuid and guid-shaped texts are written into the user's RAW(16) columns as 16 bytes in the
// order of their hex digits, also where RAW(16) is the key of merge with update.
TEST_F(kestrun_conversion, guid_texts_merged_into_users_raw_16_columns_arrive_as_their_bytes)
{
    // a uuid, and a text that is a guid as a whole in every form: braced or not, either case,
    // padded by char(n); the bytes in the order of the digits, by merge and merge with update,
    // also where the raw column is the key a row is found by
    const std::string guid = "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11";
    const std::string other = "{6ECD8C99-4036-403D-BF84-CF8400F67836}";
    const std::string bytes = "A0EEBC999C0B4EF8BB6D6BB9BD380A11";
    const std::string other_bytes = "6ECD8C994036403DBF84CF8400F67836";
    // v has the guid braced, c has it exactly 36 characters, x upper case, and b braced and padded
    // with blanks to 40 by char(40); table k keys on the uuid.
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, u uuid, v varchar(40), c char(36), x text, "
            "b char(40));"
            "INSERT INTO t VALUES (1, '" + guid + "', '{" + guid + "}', '" + guid + "', upper('"
            + guid + "'), '{" + guid + "}'), (2, NULL, NULL, NULL, NULL, NULL);"
            "CREATE TABLE k (u uuid PRIMARY KEY, n int); INSERT INTO k VALUES ('" + guid
            + "', 1)");
    // row 2 of t and the row of k exist beforehand, k's already keyed by the guid's bytes, with n
    // = 0.
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER PRIMARY KEY, \"u\" RAW(16), \"v\" RAW(16), "
            "\"c\" RAW(16), \"x\" RAW(16), \"b\" RAW(16));\n"
            "INSERT INTO \"t\" VALUES (2, HEXTORAW('AB'), HEXTORAW('AB'), HEXTORAW('AB'), "
            "HEXTORAW('AB'), HEXTORAW('AB'));\n"
            "CREATE TABLE \"k\" (\"u\" RAW(16) PRIMARY KEY, \"n\" NUMBER);\n"
            "INSERT INTO \"k\" VALUES (HEXTORAW('" + bytes + "'), 0);\n");
    const std::string select = "SELECT \"id\", \"u\", \"v\", \"c\", \"x\", \"b\" FROM \"t\" "
                               "ORDER BY 1;";
    // each form of row 1 gives the same 32 hex digits as bytes.
    const std::string whole = "1\t" + bytes + "\t" + bytes + "\t" + bytes + "\t" + bytes + "\t"
                              + bytes;
    kestrun_result r = run({"--mode=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // the plain merge leaves the existing row 2 at AB.
    EXPECT_EQ(oracle(select), (strings{whole, "2\tAB\tAB\tAB\tAB\tAB"}));
    // the plain merge leaves k's row as it was, with n still 0.
    EXPECT_EQ(oracle("SELECT \"u\", \"n\" FROM \"k\";"), strings{bytes + "\t0"});

    // c gets the braces stripped and lower case, x gets a blank on each side of the braced guid,
    // and k's n changes so that the update has to find its row by the RAW key.
    pg.exec("UPDATE t SET u = '" + other + "', v = '" + other + "', c = lower('"
            + other.substr(1, 36) + "'), x = ' " + other + " ', b = '" + other + "' WHERE id = 2;"
            "UPDATE k SET n = 2");
    // the profile lists both tables, separated by CRLF.
    r = run_kestrun({"--profile=" + profile("u.qlx", generic() + "\r\nmode=4\r\nno schema=1",
                                            "t\r\nk")},
                    profile_environment());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string updated = "2\t" + other_bytes + "\t" + other_bytes + "\t" + other_bytes
                                + "\t" + other_bytes + "\t" + other_bytes;
    EXPECT_EQ(oracle(select), (strings{whole, updated}));
    // one row, with n = 2: the uuid key found the RAW(16) row written earlier.
    EXPECT_EQ(oracle("SELECT \"u\", \"n\" FROM \"k\";"), strings{bytes + "\t2"});
}

// with mode=4, source keys of varchar and text must find rows whose NCHAR(5) and CHAR(4) keys
// Oracle has padded with blanks.
TEST_F(kestrun_conversion, merge_with_update_finds_rows_by_the_users_nchar_and_char_keys)
{
    // oracle pads a CHAR or NCHAR key with blanks and finds it by the text without them
    pg.exec("CREATE TABLE t (k varchar(5) PRIMARY KEY, v int); INSERT INTO t VALUES ('ab', 1),"
            "('cd', 2);"
            "CREATE TABLE c (k text PRIMARY KEY, v int); INSERT INTO c VALUES ('ab', 1)");
    // 'ab' is stored as 'ab   ' in t and 'ab  ' in c; the source has 'ab' without blanks.
    ora.sql("CREATE TABLE \"t\" (\"k\" NCHAR(5) PRIMARY KEY, \"v\" NUMBER);\n"
            "INSERT INTO \"t\" VALUES ('ab', 0);\n"
            "CREATE TABLE \"c\" (\"k\" CHAR(4) PRIMARY KEY, \"v\" NUMBER);\n"
            "INSERT INTO \"c\" VALUES ('ab', 0);\n");
    const kestrun_result r = run_kestrun(
        {"--profile=" + profile("u.qlx", generic() + "\r\nmode=4\r\nno schema=1", "t\r\nc")},
        profile_environment());
    // no plain merge runs first; the mode=4 run alone has to update 'ab' and add 'cd'.
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // 'ab' now has v = 1 instead of a second row, and the new 'cd' is padded to five characters
    // too.
    EXPECT_EQ(oracle("SELECT \"k\", \"v\" FROM \"t\" ORDER BY 1;"),
              (strings{"ab   \t1", "cd   \t2"}));
    // c still has one row, with v = 1.
    EXPECT_EQ(oracle("SELECT \"k\", \"v\" FROM \"c\";"), strings{"ab  \t1"});
}

// texts too long for the user's columns are refused per record with the column, the text's length
// and the column's length, except for VARCHAR2, which is reported without a length.
TEST_F(kestrun_conversion, a_text_longer_than_the_users_text_column_names_the_column)
{
    // a short one oracle refuses naming the column, a long one as a concatenation too long
    // for it: both are said the same way, by merge and merge with update; a VARCHAR2 names
    // the text that no VARCHAR2 holds
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, v text, n text, w text);"
            "INSERT INTO t VALUES (1, 'fits', 'ab', 'w'), (2, repeat('x', 300), 'ab', 'w'),"
            "(3, repeat('ü', 5000), 'ab', 'w'), (4, 'fits', repeat('😀', 2), 'w'),"
            "(5, 'fits', 'ab', repeat('y', 5000))");
    // rows 2, 3 and 5 exist already, so a refused update must leave their old values.
    ora.sql("CREATE TABLE \"t\" (\"id\" NUMBER PRIMARY KEY, \"v\" NVARCHAR2(20), "
            "\"n\" NCHAR(3), \"w\" VARCHAR2(4000));\n"
            "INSERT INTO \"t\" VALUES (2, 'old', 'old', 'old');\n"
            "INSERT INTO \"t\" VALUES (3, 'old', 'old', 'old');\n"
            "INSERT INTO \"t\" VALUES (5, 'old', 'old', 'old');\n");
    // the two emoji count as 4 characters, so lengths are counted in UTF-16 units, where each
    // emoji is a surrogate pair.
    const std::string errors
        = "Error:\nt, record #2: Column v cannot hold a text of 300 characters: the text is "
          "longer than the column, which holds 20\n"
          "Error:\nt, record #3: Column v cannot hold a text of 5000 characters: the text is "
          "longer than the column, which holds 20\n"
          "Error:\nt, record #4: Column n cannot hold a text of 4 characters: the text is "
          "longer than the column, which holds 3\n"
          "Error:\nt, record #5: Column w cannot hold a text of 5000 characters: the text is "
          "longer than the column\n"
          "Error:\nt: 4 of 5 records were not written\n";
    // row 1's 'ab' is padded to 'ab ' by NCHAR(3); row 4 has no row in Oracle and none is added.
    const strings kept{"1\tfits\tab \tw", "2\told\told\told", "3\told\told\told",
                       "5\told\told\told"};
    const std::string select = "SELECT \"id\", \"v\", \"n\", \"w\" FROM \"t\" ORDER BY 1;";
    // exit code 255 with four refused records and the summary 4 of 5.
    kestrun_result r = run({"--mode=1"});
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    EXPECT_EQ(r.out, database_line(1) + table_line("t", 5) + errors);
    EXPECT_EQ(oracle(select), kept);

    // merge with update must refuse the same records in the same words and leave the same rows.
    r = run_kestrun({"--profile=" + profile("u.qlx", generic() + "\r\nmode=4\r\nno schema=1", "t")},
                    profile_environment());
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    EXPECT_EQ(r.out, database_line(1) + table_line("t", 5) + errors);
    EXPECT_EQ(oracle(select), kept);
}
