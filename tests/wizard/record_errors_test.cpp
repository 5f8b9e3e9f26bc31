/*
 * Tests how the wizard's finish page lists errors after runs that meet duplicate records, missing
 * or uncreatable tables, lost connections, aborts and tables that share a name. Each test seeds
 * PostgreSQL through pg and Oracle through ora, then scripts the answers to the modal error boxes
 * with modal_script. It registers read_finish_page as a ui_steps step, which copies the finish
 * page into a finish_state and presses Finish so that run_tarnova can return. The fixture's SetUp
 * gives table t 30 source rows, and ids 2 to 26 already sit in the target, so a mode 3 run reports
 * 25 duplicates. The assertions compare box texts, the list's paragraphs and the target's rows.
 */
#include "wizard_fixture.hpp"

#include "g_qt_page.hpp"
#include "g_qt_sheet.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>

#include <cstdlib>

namespace {

// Filled by the step while the wizard runs and read only after run_tarnova returns, so it must
// outlive the run.
struct finish_state {
    QString result;
    QString errors;
    bool read_only = false;
    bool focus_on_finish = false;

    // each error is a paragraph of its own
    QStringList listed() const { return errors.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts); }
};

// waits for the finish page, reads it and presses Finish
std::function<bool()> read_finish_page(finish_state& state)
{
    // Captures state by reference. Returning false makes the step be polled again until the finish
    // page, id 1, is current.
    return [&state] {
        qt_wizard_sheet* s = shown_sheet();
        if (!s || s->currentId() != 1)
            return false;
        auto* edit = s->page_at(1)->findChild<QPlainTextEdit*>(QStringLiteral("1016"));
        // The error edit may exist before it is shown, so the step waits for it to become visible
        // instead of reading an empty list.
        if (!edit->isVisible())
            return false;
        // Page 1's text 1314 is the result line that the tests compare against the 'There were
        // some errors' text.
        state.result = page_text(1, 1314);
        state.errors = edit->toPlainText();
        state.read_only = edit->isReadOnly();
        // the window need not be active offscreen: the sheet's own focus child counts
        state.focus_on_finish = s->focusWidget() == s->button(QWizard::FinishButton);
        // Finish ends the wizard. Without this click the run would not return.
        s->button(QWizard::FinishButton)->click();
        return true;
    };
}

} // namespace

class wizard_record_errors : public wizard_conversion {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that pg and ora are ready for the seeding below.
        wizard_conversion::SetUp();
        // rows 2 to 26 are in Oracle already: each is a reported duplicate in mode 3
        pg.exec("CREATE TABLE t (id int PRIMARY KEY, v varchar(10));"
                "INSERT INTO t SELECT g, 'new' FROM generate_series(1, 30) g");
        // The target copy of t holds ids 2 to 26 as 'old'. Of the 30 source rows only ids 1 and 27
        // to 30 can be written, which gives the 5 'new' rows checked in the first test.
        std::string sql =
            "CREATE TABLE \"t\" (\"id\" NUMBER(10) PRIMARY KEY, \"v\" NVARCHAR2(10));\n";
        for (int id = 2; id <= 26; ++id)
            sql += "INSERT INTO \"t\" VALUES (" + std::to_string(id) + ", 'old');\n";
        ora.sql(sql);
    }
};

TEST_F(wizard_record_errors, ticked_continue_silences_later_dialogs_and_lists_every_table_line)
{
    // after t's 25 record errors: a table Oracle cannot hold, one the source lacks, and two
    // whose creation fails as on a lost connection; each of them is named whatever came before
    pg.exec("CREATE TABLE u (); INSERT INTO u DEFAULT VALUES; INSERT INTO u DEFAULT VALUES;"
            "CREATE TABLE w (id int); INSERT INTO w VALUES (1);"
            "CREATE TABLE x (id int); INSERT INTO x VALUES (1), (2), (3)");
    // Makes the CREATE TABLE statements for w and x fail with error 3113, which the list shows as
    // ORA-03113.
    setenv("OCISIM_FAULTS", "3113:CREATE TABLE \"w\"*;3113:CREATE TABLE \"x\"*", 1);
    // The only answer continues with the box ticked, so later errors go to the list without
    // dialogs. The check that exactly one box was seen relies on this.
    modal_script boxes({{"Continue", true, {}}});
    finish_state finish;
    ui_steps steps({read_finish_page(finish)});
    // v is named in the profile but has no source table, which yields the 'does not exist in the
    // source database' line.
    EXPECT_EQ(run_tarnova({profile("t\nu\nv\nw\nx", "", "mode=3")}), 1);

    ASSERT_EQ(boxes.seen_widgets().size(), 1u);
    const std::string first = boxes.texts()[0];
    EXPECT_EQ(first, "t, record #2: Duplicate field values being used for an unique index were "
                     "found. See 'Troubleshooting' article of the product documentation for "
                     "solution.");
    // The box text must be a single line, because the list separates entries by blank lines.
    EXPECT_EQ(first.find('\n'), std::string::npos) << first;
    EXPECT_EQ(boxes.seen_widgets()[0].caption.toStdString(), "Dravenor 1.0  Error");
    EXPECT_EQ(boxes.unanswered(), 0);

    EXPECT_EQ(finish.result.toStdString(), "There were some errors while converting the "
                                           "database.\nClick 'Finish' to exit the wizard.");
    const QStringList listed = finish.listed();
    // The first 20 paragraphs are records #2 to #21 (i = 0 gives #2, i = 19 gives #21). Records
    // #22 to #26 are only counted: 25 - 20 = 5 in the last line.
    ASSERT_GE(listed.size(), 20) << finish.errors.toStdString();
    EXPECT_EQ(listed[0].toStdString(), first);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(listed[i].startsWith(QStringLiteral("t, record #%1: ").arg(i + 2)))
            << listed[i].toStdString();
    std::vector<std::string> rest;
    for (qsizetype i = 20; i < listed.size(); ++i)
        rest.push_back(listed[i].toStdString());
    // Table lines come after the 20 listed record errors, in table order t, u, v, w, x, and the
    // count of unlisted errors comes last.
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "t: 25 of 30 records were not written",
                        "u: The table has no columns and was not created: Oracle cannot hold a "
                        "table without columns",
                        "u: 2 of 2 records were not written",
                        "v: Table does not exist in the source database",
                        "w: ORA-03113: end-of-file on communication channel",
                        "w: 1 of 1 records were not written",
                        "x: ORA-03113: end-of-file on communication channel",
                        "x: 3 of 3 records were not written",
                        "5 more record errors were not listed: the list names the first 20.",
                    }))
        << finish.errors.toStdString();
    EXPECT_TRUE(finish.read_only);
    EXPECT_TRUE(finish.focus_on_finish);
    // 30 source rows minus the 25 duplicates leaves 5 rows with 'new'.
    EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"t\" WHERE \"v\" = 'new';"),
              std::vector<std::string>{"5"});
    // u, w and x were never created and v has no source, so only t exists.
    EXPECT_EQ(oracle("SELECT table_name FROM user_tables ORDER BY 1;"),
              std::vector<std::string>{"t"});
}

TEST_F(wizard_record_errors, abort_ends_the_run_and_the_list_says_what_was_left_out)
{
    // a before t, u and v after it: the aborted table and the two after it are missing
    pg.exec("CREATE TABLE a (id int); INSERT INTO a VALUES (1);"
            "CREATE TABLE u (id int); INSERT INTO u VALUES (1);"
            "CREATE TABLE v (id int); INSERT INTO v VALUES (1)");
    // An unticked Abort ends the run. wizard_error_reaction::on_level0 then sets the closing abort
    // line instead of keeping the check box state.
    modal_script boxes({{"Abort", false, {}}});
    finish_state finish;
    ui_steps steps({read_finish_page(finish)});
    // The profile names the tables in reverse order, yet the expected lines show a converted
    // before t and u and v left after it.
    EXPECT_EQ(run_tarnova({profile("v\nu\nt\na", "", "mode=3")}), 1);

    ASSERT_EQ(boxes.seen_widgets().size(), 1u);
    EXPECT_EQ(finish.result.toStdString(), "There were some errors while converting the "
                                           "database.\nClick 'Finish' to exit the wizard.");
    const QStringList listed = finish.listed();
    ASSERT_EQ(listed.size(), 2) << finish.errors.toStdString();
    EXPECT_EQ(listed[0].toStdString(), boxes.texts()[0]);
    // Derived by abort_line: total 4, done = 1 (only a, since t was not converted), missing = 4 -
    // 1 = 3, so the line reads 'tables were'.
    EXPECT_EQ(listed[1].toStdString(), "The run was aborted by the user in table t: 3 of 4 tables "
                                       "were not converted.");
    EXPECT_EQ(oracle("SELECT table_name FROM user_tables ORDER BY 1;"),
              (std::vector<std::string>{"a", "t"}));
    // The abort came at t's first duplicate, record #2, so only id 1 was written, and ids 27 to 30
    // never were.
    EXPECT_EQ(oracle("SELECT \"id\" FROM \"t\" WHERE \"v\" = 'new';"),
              std::vector<std::string>{"1"});
}

TEST_F(wizard_record_errors, abort_after_a_full_list_still_says_so_after_the_twenty)
{
    // 20 record errors fill the list; the abort at the 21st is not listed, its line is
    std::vector<modal_script::answer> answers(20, {"Continue", false, {}});
    // The 20 unticked Continues answer records #2 to #21, and the Abort answers the 21st box,
    // record #22.
    answers.push_back({"Abort", false, {}});
    modal_script boxes(answers);
    finish_state finish;
    ui_steps steps({read_finish_page(finish)});
    EXPECT_EQ(run_tarnova({profile("t", "", "mode=3")}), 1);

    // An unticked Continue silences nothing, so each of the 21 errors raised its own box.
    ASSERT_EQ(boxes.seen_widgets().size(), 21u);
    EXPECT_EQ(boxes.unanswered(), 0);
    const QStringList listed = finish.listed();
    // 20 record errors, one line counting the single unlisted record error, and the abort line: 22
    // paragraphs.
    ASSERT_EQ(listed.size(), 22) << finish.errors.toStdString();
    EXPECT_TRUE(listed[19].startsWith(QStringLiteral("t, record #21: ")));
    EXPECT_EQ(listed[20].toStdString(),
              "1 more record error was not listed: the list names the first 20.");
    // total 1, done 0, missing 1, so abort_line uses the singular 'table' and 'was'.
    EXPECT_EQ(listed[21].toStdString(),
              "The run was aborted by the user in table t: 1 of 1 table was not converted.");
}

TEST_F(wizard_record_errors, abort_on_the_loss_of_a_written_table_counts_it_converted)
{
    // two of a_dates' 25 records meet rows of an earlier run; the other 23 are written
    // before its own count is said, and an Abort there leaves only the tables after it
    pg.exec("CREATE TABLE a_dates (id int PRIMARY KEY, d date);"
            "INSERT INTO a_dates SELECT g, DATE '2024-01-01' + g FROM generate_series(1, 25) g;"
            "CREATE TABLE b (id int); INSERT INTO b VALUES (1);"
            "CREATE TABLE c (id int); INSERT INTO c VALUES (1)");
    // Ids 4 and 9 already exist with no date. They collide with source rows 4 and 9, while the
    // other 23 rows get written with a date.
    ora.sql("CREATE TABLE \"a_dates\" (\"id\" NUMBER(10) PRIMARY KEY, \"d\" DATE);\n"
            "INSERT INTO \"a_dates\" (\"id\") VALUES (4);\n"
            "INSERT INTO \"a_dates\" (\"id\") VALUES (9);\n");
    // Two Continues for records #4 and #9. The Abort answers the third box, the table's own count
    // of lost records.
    modal_script boxes({{"Continue", false, {}}, {"Continue", false, {}}, {"Abort", false, {}}});
    finish_state finish;
    ui_steps steps({read_finish_page(finish)});
    EXPECT_EQ(run_tarnova({profile("c\nb\na_dates", "", "mode=3")}), 1);

    ASSERT_EQ(boxes.seen_widgets().size(), 3u);
    EXPECT_EQ(boxes.unanswered(), 0);
    EXPECT_EQ(boxes.texts()[2], "a_dates: 2 of 25 records were not written");
    const QStringList listed = finish.listed();
    ASSERT_EQ(listed.size(), 4) << finish.errors.toStdString();
    EXPECT_TRUE(listed[0].startsWith(QStringLiteral("a_dates, record #4: ")));
    EXPECT_TRUE(listed[1].startsWith(QStringLiteral("a_dates, record #9: ")));
    EXPECT_EQ(listed[2].toStdString(), boxes.texts()[2]);
    // Aborting while the table reported its losses counts a_dates as converted: done = 0 + 1, so
    // missing = 3 - 1 = 2 (b and c).
    EXPECT_EQ(listed[3].toStdString(), "The run was aborted by the user in table a_dates: 2 of 3 "
                                       "tables were not converted.");
    // t is the fixture's
    EXPECT_EQ(oracle("SELECT table_name FROM user_tables ORDER BY 1;"),
              (std::vector<std::string>{"a_dates", "t"}));
    EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"a_dates\" WHERE \"d\" IS NOT NULL;"),
              std::vector<std::string>{"23"});
    // 23 written rows plus the 2 pre-existing rows with no date give 25.
    EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"a_dates\";"), std::vector<std::string>{"25"});
}

TEST_F(wizard_record_errors, a_record_whose_commit_lost_the_connection_is_listed_apart)
{
    // as the console says it: the record's outcome is unknown, and it is counted apart
    setenv("OCISIM_FAULTS", "3113:INSERT*\"t\"*VALUES(5,*", 1);
    modal_script boxes({{"Continue", true, {}}});
    finish_state finish;
    ui_steps steps({read_finish_page(finish)});
    // Mode 0 here, unlike the other tests, which use mode 3.
    EXPECT_EQ(run_tarnova({profile("t", "", "mode=0")}), 1);

    const QStringList listed = finish.errors.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(listed.size(), 2) << finish.errors.toStdString();
    EXPECT_EQ(listed[0].toStdString(),
              "t, record #5: The connection to Oracle was lost as the record was committed: "
              "whether Oracle wrote it is unknown (ORA-03113: end-of-file on communication "
              "channel)");
    EXPECT_EQ(listed[1].toStdString(), "t: 1 of 30 records may or may not have been written: "
                                       "the connection to Oracle was lost as they were "
                                       "committed");
    // One fewer than the 30 source rows, because record #5's insert failed.
    EXPECT_EQ(oracle("SELECT COUNT(*) FROM \"t\";"), std::vector<std::string>{"29"});
}

// without the schema in the names, tables of one name in several schemas: one is converted and
// the finish page names the others, whose records were not written, as the console does
TEST_F(wizard_record_errors, tables_sharing_a_name_without_the_schema_are_listed_as_left_out)
{
    // zz in the default schema holds one row, and s2.zz holds two.
    pg.exec("CREATE SCHEMA s2; CREATE TABLE zz (id int); INSERT INTO zz VALUES (1);"
            "CREATE TABLE s2.zz (id int); INSERT INTO s2.zz VALUES (2), (3)");
    modal_script boxes({{"Continue", true, {}}});
    finish_state finish;
    ui_steps steps({read_finish_page(finish)});
    // The 'no schema=1' option drops the schema from target names, so both tables map to a single
    // "zz".
    EXPECT_EQ(run_tarnova({profile("zz", "", "no schema=1")}), 1);
    EXPECT_EQ(finish.listed(),
              (QStringList{QStringLiteral("zz: More than one schema holds a table of this name: "
                                          "only one of them is converted (clear 'Do not include "
                                          "schema name' to convert each)"),
                           QStringLiteral("s2.zz: 2 of 2 records were not written")}))
        << finish.errors.toStdString();
    // The table that was converted is the default schema's zz, with its single row 1.
    EXPECT_EQ(oracle("SELECT * FROM \"zz\";"), std::vector<std::string>{"1"});
}
