/*
 * Reads a PostgreSQL table of doubles, reals, numerics, money, dates and timestamps once under
 * each comma locale. Each pass expects the same fixed text and the same exact doubles. It also
 * checks that a numeric default is parsed the same way under each of those locales. Each locale is
 * held by a test_process_locale for one loop pass, while the database connection is opened once
 * before the loop.
 */
#include "pgs_fixture.hpp"

#include "pgs_util.hpp"
#include "test_locale.hpp"
#include "udb_sche.hpp"

using pgs_locale_test = pgs_fixture;

namespace {

// This is the quoting callback that make_pgs_def_val takes; it only wraps the text in single
// quotes.
std::wstring quote(const std::wstring& text)
{
    return L"'" + text + L"'";
}

} // namespace

// the wizard's toolkit sets the desktop's locale: a value reads the same under a comma
TEST_F(pgs_locale_test, values_read_the_same_under_a_comma_locale)
{
    db.exec("CREATE TABLE t (id int, d double precision, r real, n numeric(6,2), m money,"
            " day date, at timestamp);"
            "INSERT INTO t VALUES"
            " (1, 1.5, 2.25, 3.75, 12.5, '2020-01-02', '2020-01-02 03:04:05.123456'),"
            " (2, -0.07, 0.5, 1.25, -3.07, '1999-12-31', '1999-12-31 23:59:59.5'),"
            " (3, 1.5e+20, -2.5e-05, -0.01, 1234.56, '2000-02-29', '2000-02-29 00:00:00'),"
            " (4, -2.5e-05, 1.5e+20, 0, 0.07, '0099-01-01', '2020-06-07 08:09:10.000001')");
    std::unique_ptr<pgs_database> database = open();
    // Doubles and reals print with 15 decimals and a three-digit exponent, numerics and money
    // print as stored, and timestamps drop their fraction. A timestamp at midnight (row 3) prints
    // as its date alone.
    const std::vector<std::wstring> expected{
        L"1|1.500000000000000e+000|2.250000000000000e+000|3.75|12.5|2020-01-02|2020-01-02 03:04:05",
        L"2|-7.000000000000000e-002|5.000000000000000e-001|1.25|-3.07|1999-12-31|1999-12-31 23:59:59",
        L"3|1.500000000000000e+020|-2.500000000000000e-005|-0.01|1234.56|2000-02-29|2000-02-29",
        L"4|-2.500000000000000e-005|1.500000000000000e+020|0|0.07|0099-01-01|2020-06-07 08:09:10"};
    const double doubles[][2] = {{1.5, 2.25}, {-0.07, 0.5}, {1.5e+20, -2.5e-05}, {-2.5e-05, 1.5e+20}};
    for (const std::string& name : test_comma_locales) {
        SCOPED_TRACE(name);
        const test_process_locale comma(name);
        std::unique_ptr<pgs_recordset> rs = table(*database, L"t");
        EXPECT_EQ(read_all(*rs), expected);
        // Rewinds the same recordset so that the rows are read again, this time as doubles.
        rs->reset();
        for (const auto& row : doubles) {
            ASSERT_FALSE(rs->is_eof());
            const udb_record* record = rs->get_item();
            // The comparison uses exact equality, so the text-to-double path must lose nothing
            // under the locale.
            EXPECT_EQ(record->fields.at(1)->to_double(), row[0]);
            EXPECT_EQ(record->fields.at(2)->to_double(), row[1]);
            rs->next();
        }
    }
}

// a default the destination gets is a number as a whole, read as C reads it
TEST(pgs_locale, number_defaults_are_checked_under_a_comma_locale)
{
    for (const std::string& name : test_comma_locales) {
        SCOPED_TRACE(name);
        const test_process_locale comma(name);
        for (const auto& [text, def] : {std::pair{L"1.5", L"1.5"}, {L"-2.5e-05", L"-2.5e-05"},
                                       {L"1.5e400", L""}}) {
            const t_ftd f(0, L"c", VT_R8, false, false, ole_variant(std::wstring(text)), 0);
            EXPECT_EQ(make_pgs_def_val(&f, quote), def) << tk_to_utf8(text);
        }
    }
}
