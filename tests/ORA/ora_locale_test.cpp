/*
 * Checks that writing to Oracle gives the same results under each comma locale as under the C
 * locale. One test writes the same records into a fresh table for each locale, then compares the
 * fetched rows and the loss messages with those of the C run. The other test compares the literal,
 * value and default texts built by to_oracle_str, ora_value_text and make_ora_def_val. In both
 * tests the C run's results are pinned to fixed values first, so a comma run cannot pass by
 * matching a wrong baseline.
 */
#include "ora_util.hpp"
#include "ora_writer_fixture.hpp"
#include "test_locale.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using ora_locale_test = ora_writer_test;

namespace {

// What one write pass gives: the fetched rows in ID order and the table's loss messages.
struct written {
    ora_rows rows;
    std::vector<std::string> losses;
};

} // namespace

// the wizard's toolkit sets the desktop's locale: the literals, the checks of a value against
// its column and the texts of numbers are those the C locale gives
TEST_F(ora_locale_test, values_are_written_the_same_under_a_comma_locale)
{
    // a user's table: its NUMBER and binary columns take texts and doubles
    const auto write = [&](const std::string& table) {
        // The table is named after the argument, so each locale writes into a table of its own.
        const std::wstring name = tk_from_utf8(table);
        exec(L"CREATE TABLE \"" + name + L"\" (ID NUMBER(10), N NUMBER, S NVARCHAR2(40), "
             L"B BINARY_DOUBLE, F BINARY_FLOAT, D DATE, T TIMESTAMP(6))");
        std::unique_ptr<ora_table> t = open(name);
        // Year 2020, month 1, day 2, 03:04:05 and 123 milliseconds, as the expected texts show; D
        // keeps no fraction and T keeps six digits.
        const SYSTEMTIME day{2020, 1, 0, 2, 3, 4, 5, 123, 0};
        // Row 1 crosses the kinds: a double goes into the text column S, text into BINARY_DOUBLE,
        // and a float into BINARY_FLOAT.
        t->append_record(*rec({{L"ID", num(1)}, {L"N", dbl(1.5)}, {L"S", dbl(-0.07)},
                               {L"B", text(L"1.5")}, {L"F", ole_variant(2.25f)},
                               {L"D", ole_variant(day)}, {L"T", ole_variant(day)}}));
        t->append_record(*rec({{L"ID", num(2)}, {L"N", dbl(-0.07)}, {L"S", dbl(1.5e+20)},
                               {L"B", text(L"-2.5e-05")}, {L"F", text(L"0.5")}}));
        t->append_record(*rec({{L"ID", num(3)}, {L"N", dbl(1.5e+20)}, {L"S", ole_variant(0.5f)},
                               {L"B", dbl(-2.5e-05)}, {L"F", dbl(1.5e+20)}}));
        // beyond what the columns hold: written as NULL and told
        t->append_record(*rec({{L"ID", num(4)}, {L"N", text(L"1.5e200")}, {L"S", dbl(0.5)},
                               {L"B", text(L"1.5e400")}, {L"F", text(L"-3.5e+40")}}));
        // The numeric and timestamp columns are fetched through TO_CHAR, so the comparison is of
        // texts made on the server.
        return written{rows(L"SELECT ID, TO_CHAR(N), S, TO_CHAR(B), TO_CHAR(F), D, "
                            L"TO_CHAR(T, 'YYYY-MM-DD HH24:MI:SS.FF6') FROM \"" + name
                            + L"\" ORDER BY ID"),
                       t->get_losses()};
    };
    // The C run is the baseline that every comma run must match.
    const written expected = write("C");
    EXPECT_EQ(expected.rows,
              (ora_rows{{L"1", L"1.5", L"-0.07", L"1.5E+000", L"2.25E+000",
                         L"2020-01-02 03:04:05", L"2020-01-02 03:04:05.123000"},
                        {L"2", L"-.07", L"1.5e+20", L"-2.5E-005", L"5.0E-001", L"", L""},
                        {L"3", L"150000000000000000000", L"0.5", L"-2.5E-005", L"1.5E+020", L"",
                         L""},
                        {L"4", L"", L"0.5", L"", L"", L"", L""}}));
    // Row 4 gives three losses, because N 1.5e200, B 1.5e400 and F -3.5e+40 are out of range while
    // S takes 0.5 as text.
    EXPECT_EQ(expected.losses.size(), 3u);
    for (const std::string& name : test_comma_locales) {
        SCOPED_TRACE(name);
        const test_process_locale comma(name);
        // The first five characters of the locale name become the table name, which keeps the runs
        // apart.
        const written got = write(name.substr(0, 5));
        EXPECT_EQ(got.rows, expected.rows);
        EXPECT_EQ(got.losses, expected.losses);
    }
}

TEST(ora_locale, literals_are_those_of_the_c_locale_under_a_comma_locale)
{
    // For each value the literal and then the value text are collected, followed by one default
    // per text, so the expected list runs in pairs before its last four entries.
    const auto literals = [] {
        std::vector<std::wstring> out;
        for (const ole_variant& v : {ole_variant(1.5), ole_variant(-0.07), ole_variant(1.5e+20),
                                     ole_variant(-2.5e-05), ole_variant(2.25f)}) {
            const udb_field field(L"c", 0, v, false, false);
            out.push_back(to_oracle_str(&field));
            out.push_back(ora_value_text(field));
        }
        for (const wchar_t* def : {L"1.5", L"-0.07", L"1.5e200", L"-2.5e-05"}) {
            const t_ftd column(0, L"c", VT_R8, false, false, ole_variant(std::wstring(def)), 0);
            out.push_back(make_ora_def_val(&column));
        }
        return out;
    };
    const std::vector<std::wstring> expected = literals();
    // to_oracle_str gives fifteen fractional digits and a three-digit exponent (six digits for the
    // float), while ora_value_text gives the short form; the default from 1.5e200 comes out as 0.
    EXPECT_EQ(expected, (std::vector<std::wstring>{
                            L"1.500000000000000e+000", L"1.5", L"-7.000000000000000e-002",
                            L"-0.07", L"1.500000000000000e+020", L"1.5e+20",
                            L"-2.500000000000000e-005", L"-2.5e-05", L"2.250000e+000", L"2.25",
                            L"1.5", L"-0.07", L"0", L"-2.5e-05"}));
    for (const std::string& name : test_comma_locales) {
        SCOPED_TRACE(name);
        const test_process_locale comma(name);
        // The list is compared with the C run's list, which was computed before any comma locale
        // was set.
        EXPECT_EQ(literals(), expected);
    }
}
