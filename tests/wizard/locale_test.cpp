/*
 * Checks that the wizard converts the same data under desktop locales with a decimal comma or
 * Turkish case rules as the KESTRUN_PATH program does under C. The parent test writes reference
 * destinations with that program, once with lower-case and once with upper-case names. For each
 * locale it runs the child test in a process of its own, with the locale set through the
 * environment. The child quick-launches the wizard with the profile and reports the numeric locale
 * before and during the run and the finish text on stdout. The parent checks that output and
 * compares the destination with the reference.
 */
#include "wizard_fixture.hpp"

#include "g_qt_sheet.hpp"
#include "test_locale.hpp"

#include <QAbstractButton>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// run by the parent test in a process of its own, whose application object took the locale
// of its environment as the wizard's does from the desktop: a quick launch to its finish page
TEST(wizard_child, quick_launch_to_the_finish_page)
{
    // Set only by the parent test; in a normal run of the suite the child skips.
    const char* path = std::getenv("WIZARD_CHILD_LOCALE_PROFILE");
    if (!path)
        GTEST_SKIP() << "run by the parent test only";
    reset_settings();
    // The parent reads this line to confirm that the process had the locale's comma before the
    // wizard started.
    std::printf("before=%s point=%s\n", std::setlocale(LC_NUMERIC, nullptr),
                std::localeconv()->decimal_point);
    modal_script boxes;
    std::string during;
    QString finish_text;
    // A quick launch needs no other steps; this one returns false until the sheet shows page 1,
    // then notes the numeric locale in effect and clicks Finish.
    ui_steps steps({[&] {
        qt_wizard_sheet* s = shown_sheet();
        if (!s || s->currentId() != 1)
            return false;
        // Read while the wizard runs; the parent expects C here.
        during = std::setlocale(LC_NUMERIC, nullptr);
        finish_text = page_text(1, 1314);
        s->button(QWizard::FinishButton)->click();
        return true;
    }});
    // The profile path is the only argument, which makes this a quick launch.
    const int result = run_tarnova({path});
    // Every box that was shown is printed; the parent expects none.
    for (const modal_script::seen& s : boxes.seen_widgets())
        std::printf("box|%s\n", s.text.toUtf8().constData());
    std::printf("during=%s\nresult=%d\nfinish=%s\n", during.c_str(), result,
                finish_text.toUtf8().constData());
}

class wizard_locale : public wizard_conversion {
protected:
    // every table of the destination: its columns, then its rows
    std::string destination() const
    {
        // The column listing of every table comes first, then each table's rows, in name order.
        std::string text = ora.sql("SELECT table_name, column_name, data_type FROM "
                                   "user_tab_columns ORDER BY table_name, column_id;",
                                   {"-n", "~"});
        for (const std::string& table : oracle("SELECT table_name FROM user_tables ORDER BY 1;"))
            text += ora.sql("SELECT * FROM \"" + table + "\" ORDER BY 1;", {"-H", "-n", "~"});
        return text;
    }

    void empty_destination() const
    {
        for (const std::string& table : oracle("SELECT table_name FROM user_tables;"))
            ora.sql("DROP TABLE \"" + table + "\";");
    }

    // what kestrun writes with the profile under the C locale, left in the destination
    std::string kestrun_destination(const std::string& profile) const
    {
        std::vector<std::string> env = ora.environment();
        // Pins the program to the C locale, whatever the test process has.
        for (const char* v : {"LANG=C", "LC_ALL=C"})
            env.push_back(v);
        // The program reaches the test PostgreSQL server through this port.
        env.push_back("PGPORT=" + test_pg_server::get().port);
        std::string out;
        std::string err;
        const int status =
            test_run_process({KESTRUN_PATH, "--profile=" + profile}, env, "", &out, &err);
        // Output and errors go into the message so a failing run explains itself.
        EXPECT_EQ(status, 0) << out << err;
        return destination();
    }
};

} // namespace

// the wizard's toolkit takes the desktop's locale: under a comma and under the Turkish one
// (whose capital of i is dotted) the destination is what kestrun writes under C
TEST_F(wizard_locale, quick_launch_under_a_comma_or_turkish_locale_writes_what_kestrun_writes)
{
    pg.exec("CREATE TABLE items (id int PRIMARY KEY, d double precision, r real, n numeric(6,2),"
            " m money, day date, at timestamp, title text);"
            "INSERT INTO items VALUES"
            " (1, 1.5, 2.25, 3.75, 12.5, '2020-01-02', '2020-01-02 03:04:05.123456', 'istanbul'),"
            " (2, -0.07, 0.5, 1.25, -3.07, '1999-12-31', '1999-12-31 23:59:59.5', 'Iİıi'),"
            " (3, 1.5e+20, -2.5e-05, -0.01, 1234.56, '2000-02-29', '2000-02-29 00:00:00', NULL),"
            " (4, -2.5e-05, 1.5e+20, 0, 0.07, '0099-01-01', '2020-06-07 08:09:10.000001', 'i');"
            "CREATE TABLE list_items (item_id int, price_index numeric);"
            "INSERT INTO list_items VALUES (1, 0.5), (2, -1.25e-3)");
    const std::string lower = profile("items\nlist_items");
    std::string text = test_read_file(lower);
    // Makes the second profile ask for upper-case names; 11 is the length of "uppercase=0".
    text.replace(text.find("uppercase=0"), 11, "uppercase=1");
    const std::string upper = dir.write("upper.qlx", text);

    const std::string reference = kestrun_destination(lower);
    // the reference itself holds the values unchanged (a timestamp becomes a DATE)
    const std::string rows =
        "1\t1.5\t2.25\t3.75\t12.5\t2020-01-02 00:00:00\t2020-01-02 03:04:05\tistanbul\n"
        "2\t-.07\t.5\t1.25\t-3.07\t1999-12-31 00:00:00\t1999-12-31 23:59:59\tIİıi\n"
        "3\t150000000000000000000\t-.000025\t-.01\t1234.56\t2000-02-29 00:00:00\t"
        "2000-02-29 00:00:00\t~\n"
        "4\t-.000025\t150000000000000000000\t0\t.07\t0099-01-01 00:00:00\t"
        "2020-06-07 08:09:10\ti\n";
    // The reference must contain the header line and these rows, then the list table's rows.
    EXPECT_NE(reference.find("id\td\tr\tn\tm\tday\tat\ttitle\n" + rows
                             + "item_id\tprice_index\n1\t.5\n2\t-.00125\n"),
              std::string::npos)
        << reference;
    // Each reference is read from an empty destination, so it holds only that run's tables.
    empty_destination();
    const std::string upper_reference = kestrun_destination(upper);
    EXPECT_NE(upper_reference.find("ID\tD\tR\tN\tM\tDAY\tAT\tTITLE\n" + rows
                                   + "ITEM_ID\tPRICE_INDEX\n"),
              std::string::npos)
        << upper_reference;
    empty_destination();

    // Holds references to the profiles and references, so the profile's address tells which one is
    // used.
    const struct {
        std::string locale;
        const std::string& profile;
        const std::string& expected;
    } cases[] = {{"de_DE.UTF-8", lower, reference},
                 {"fr_FR.UTF-8", lower, reference},
                 {"tr_TR.UTF-8", lower, reference},
                 {"tr_TR.UTF-8", upper, upper_reference}};
    for (const auto& c : cases) {
        // Compares addresses, not texts, to label the upper-case case.
        SCOPED_TRACE(c.locale + (&c.profile == &upper ? " upper case" : ""));
        // An empty LC_ALL does not override the categories, so LANG and the categories below
        // decide the locale.
        std::vector<std::string> env{"WIZARD_CHILD_LOCALE_PROFILE=" + c.profile, "LC_ALL=",
                                     "LANG=" + c.locale};
        for (const char* category : {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE",
                                     "LC_MONETARY"})
            env.push_back(std::string(category) + "=" + c.locale);
        std::string out;
        std::string err;
        const int status = run_child("wizard_child.quick_launch_to_the_finish_page", env, &out, &err);
        EXPECT_EQ(status, 0) << out << err;
        // the run really had the locale's comma until the wizard started
        EXPECT_NE(out.find("before=" + c.locale + " point=,\n"), std::string::npos) << out;
        // The wizard ran under the C numeric locale, finished with result 1 and showed the success
        // text.
        EXPECT_NE(out.find("during=C\nresult=1\nfinish=Wizard has migrated your PostgreSQL "
                           "database to\nOracle server successfully."),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("box|"), std::string::npos) << out;
        // Each locale must give exactly the reference destination; it is emptied again for the
        // next case.
        EXPECT_EQ(destination(), c.expected);
        empty_destination();
    }
}
