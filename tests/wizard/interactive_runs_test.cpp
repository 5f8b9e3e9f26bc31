/*
 * Drives whole wizard conversions through the user interface under the Turkish locale, chaining
 * runs on one source database and one destination. interactive_run scripts the modal answers with
 * modal_script and the page actions with ui_steps: Load Settings on the welcome page, Next through
 * both server pages, the mode radio on the settings page, a check of the loaded selection, then a
 * final step. After run_tarnova returns, it copies what the run showed into finish_seen. The
 * fixture grows the PostgreSQL table by ranges of ids and compares the Oracle destination with the
 * source. Each test depends on the destination the previous run left.
 */
#include "page_helpers.hpp"
#include "wizard_fixture.hpp"

#include "tarnova_convertor.hpp"
#include "test_locale.hpp"

#include <QPlainTextEdit>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace {

// Filled by interactive_run after each run. result and errors are written only by the default
// final step, so a run given its own `last` leaves them as the previous run set them.
struct finish_seen {
    // Compared through left(success.size()), because the finish text may go on after the success
    // sentence.
    QString result;
    // The text of control 1016 split at blank lines with empty parts dropped, so each entry is one
    // message, which may itself span lines.
    QStringList errors;
    // the texts of the boxes and dialogs, the file dialog's first
    std::vector<std::string> boxes;
};

// one interactive run under the Turkish locale (a decimal comma, a dotted capital I): Load
// Settings of the profile, the mode's radio and upper-case names on the settings page, the
// loaded selection on the table page, then `last` (by default: read the finish page, Finish)
int interactive_run(int mode_radio, std::vector<modal_script::answer> answers, finish_seen& seen,
                    std::function<bool()> last = {})
{
    // Built before the steps and the run so that it answers every modal of this run in the order
    // given; the first answer is always the file dialog that Load Settings opens.
    modal_script boxes(std::move(answers));
    // A caller's `last` replaces the finish-page step, for example to cancel in the middle of a
    // conversion.
    if (!last)
        last = at(p_finish, [&seen] {
            seen.result = page_text(p_finish, 1314);
            seen.errors = shown_sheet()
                              ->page_at(p_finish)
                              ->findChild<QPlainTextEdit*>(QStringLiteral("1016"))
                              ->toPlainText()
                              .split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
            // Finish ends the run; every test that reaches this step expects run_tarnova to return
            // 1.
            click_sheet(QWizard::FinishButton);
        });
    // Each entry acts only on its own page and in order; control 1115 opens the file dialog that
    // choose_file answers.
    ui_steps steps({at(p_welcome,
                       [] {
                           click_control(p_welcome, 1115);
                           click_sheet(QWizard::NextButton);
                       }),
                    next_at(p_pgs), next_at(p_oracle), at(p_settings, [mode_radio] {
                        // The radio's id comes from the caller: overwrite, merge or skip below.
                        click_control(p_settings, mode_radio);
                        // A click toggles 1202, so it is clicked only when unchecked; afterwards
                        // it is checked in every run, whatever the profile held.
                        if (!is_checked(p_settings, 1202))
                            click_control(p_settings, 1202);
                        click_sheet(QWizard::NextButton);
                    }),
                    at(p_tables, [] {
                        // The loaded profile must already have filled list 1318 when the page
                        // opens.
                        EXPECT_FALSE(list_items(p_tables, 1318).isEmpty());
                        click_sheet(QWizard::NextButton);
                    }),
                    last});
    // Blocks until the steps finish or cancel the wizard.
    const int result = run_tarnova({});
    // Taken right after the run, before the script goes out of scope, so the caller can check the
    // box texts.
    seen.boxes = boxes.texts();
    // done_count in the message shows the page where the walk stopped.
    EXPECT_TRUE(steps.all_done()) << steps.done_count();
    // No scripted answer may be left over, so each run showed exactly the boxes its answers were
    // written for.
    EXPECT_EQ(boxes.unanswered(), 0);
    return result;
}

// Ids of the settings page's mode radios, passed to interactive_run as mode_radio.
const int overwrite = 1329, merge = 1331, skip = 1330;
const QString success =
    QStringLiteral("Wizard has migrated your PostgreSQL database to\nOracle server successfully.");

} // namespace

class wizard_interactive_runs : public wizard_conversion {
protected:
    // The cancelled run sets these variables; clearing them here also covers a test that stopped
    // on a failed assertion before clearing them itself.
    void TearDown() override
    {
        unsetenv("OCISIM_HOLD");
        unsetenv("OCISIM_HOLD_FILE");
        unsetenv("OCISIM_FAULTS");
        wizard_conversion::TearDown();
    }

    // Inserts ids from..to inclusive; row g takes the g-th array element, so ids above 5 get NULL
    // in d and r. For g = 2: d = -0.07, r = 0.5, title 'iİı2', big is 'iİı2' repeated 3000 times,
    // and b is the hex text of md5('2') repeated 200 times, decoded to 3200 bytes.
    void add_rows(int from, int to) const
    {
        pg.exec("INSERT INTO items SELECT g, (ARRAY[1.5, -0.07, 1.5e+20, -2.5e-05, 0.1])[g],"
                " (ARRAY[2.25, 0.5, -2.5e-05, 1.5e+20, 0.1])[g]::real, 'iİı' || g,"
                " repeat('iİı' || g, 3000), decode(repeat(md5(g::text), 200), 'hex')"
                " FROM generate_series("
                + std::to_string(from) + ", " + std::to_string(to) + ") g");
    }

    // the source's rows as orasql shows them, the floating columns apart
    std::vector<std::string> source_rows() const
    {
        // One query builds every row as tab-separated id, title, big and upper-case hex of b,
        // ordered by id and joined by newlines; the lines are split back out below.
        std::vector<std::string> rows;
        std::istringstream in(pg.query_value(
            "SELECT string_agg(concat_ws(E'\\t', id, title, big, upper(encode(b, 'hex'))),"
            " E'\\n' ORDER BY id) FROM items"));
        for (std::string line; std::getline(in, line);)
            rows.push_back(line);
        return rows;
    }

    // the whole destination is the one table of the first `rows` source rows
    void expect_destination(std::size_t rows) const
    {
        // The destination must hold exactly one table; its name is upper case because each run
        // checks 1202.
        EXPECT_EQ(oracle("SELECT table_name FROM user_tables;"), std::vector<std::string>{"ITEMS"});
        std::vector<std::string> expected = source_rows();
        // Stops before resize, which would otherwise pad the expectation with empty rows.
        ASSERT_LE(rows, expected.size());
        // Rows are added in id order, so the first `rows` source rows are the ones an earlier run
        // could have written.
        expected.resize(rows);
        EXPECT_EQ(oracle("SELECT \"ID\", \"TITLE\", \"BIG\", \"B\" FROM \"ITEMS\" ORDER BY 1;"),
                  expected);
        // The floating columns are compared apart in the text Oracle shows: no leading zero and no
        // exponent, so 1.5e+20 reads 150000000000000000000 and -2.5e-05 reads -.000025.
        std::vector<std::string> floats{"1\t1.5\t2.25", "2\t-.07\t.5",
                                        "3\t150000000000000000000\t-.000025",
                                        "4\t-.000025\t150000000000000000000", "5\t.1\t.1"};
        floats.resize(rows);
        EXPECT_EQ(oracle("SELECT \"ID\", \"D\", \"R\" FROM \"ITEMS\" ORDER BY 1;"), floats);
    }
};

// overwrite, merge and skip chosen on the pages, a run cancelled while Oracle holds one of its
// inserts, and a merge that completes it: after each the destination is the source
TEST_F(wizard_interactive_runs, modes_and_a_cancelled_run_under_a_turkish_locale)
{
    // Held for the whole test, so every run below sees the decimal comma and the Turkish case
    // rules.
    const test_process_locale locale("tr_TR.UTF-8");
    pg.exec("CREATE TABLE items (id int PRIMARY KEY, d double precision, r real, title text,"
            " big text, b bytea)");
    // First run: three rows, written in overwrite mode.
    add_rows(1, 3);
    const std::string path = profile("items");
    finish_seen seen;
    EXPECT_EQ(interactive_run(overwrite, {choose_file(path)}, seen), 1);
    EXPECT_EQ(seen.result.left(success.size()), success);
    expect_destination(3);

    // Row 4 is new to the source, and merge must add it to the three already written.
    add_rows(4, 4);
    EXPECT_EQ(interactive_run(merge, {choose_file(path)}, seen), 1);
    EXPECT_EQ(seen.result.left(success.size()), success) << seen.errors.join('|').toStdString();
    expect_destination(4);

    // Row 5 is added, but skip leaves the existing table alone, so the destination keeps four
    // rows.
    add_rows(5, 5);
    EXPECT_EQ(interactive_run(skip, {choose_file(path)}, seen), 1);
    expect_destination(4);

    // overwrite held at its third row: Cancel, Yes; the held row is the last one written
    const std::string hold = dir.file("hold");
    // The value holds the third INSERT into "ITEMS"; the path below is where the hold is signalled
    // and released.
    setenv("OCISIM_HOLD", "3:INSERT*\"ITEMS\"*", 1);
    setenv("OCISIM_HOLD_FILE", hold.c_str(), 1);
    // Started inside the Yes answer and joined after the run; it must outlive the box callback.
    std::thread releaser;
    // Answers the cancel question. The thread is started before Yes is clicked, so the held insert
    // is released only after the run has asked to stop; then no further row follows it.
    const modal_script::answer yes{"", false, [&](QWidget* box) {
                                       releaser = std::thread([&] {
                                           test_wait_until(
                                               [] {
                                                   return tarnova_convertor::instance()
                                                       .stop_requested();
                                               },
                                               "the run asked to stop");
                                           // Deleting the file lets the held insert finish.
                                           std::remove(hold.c_str());
                                       });
                                       for (QAbstractButton* b :
                                            box->findChildren<QAbstractButton*>())
                                           if (b->text().remove('&') == QStringLiteral("Yes"))
                                               b->click();
                                   }};
    // The final step returns false until the hold file exists, so Cancel is clicked only while the
    // third insert is held; the answers are the file dialog and the Yes above.
    EXPECT_EQ(interactive_run(overwrite, {choose_file(path), yes}, seen,
                              [&] {
                                  if (access(hold.c_str(), F_OK) != 0)
                                      return false;
                                  click_sheet(QWizard::CancelButton);
                                  return true;
                              }),
              0);
    // The thread captures locals by reference, so it must end before they go out of scope.
    if (releaser.joinable())
        releaser.join();
    // Without this, the merge run below would be held at its third insert as well.
    unsetenv("OCISIM_HOLD");
    // The held row was written before the stop took effect, so overwrite left rows 1 to 3.
    expect_destination(3);

    // A merge after the cancelled overwrite writes the missing rows 4 and 5.
    EXPECT_EQ(interactive_run(merge, {choose_file(path)}, seen), 1);
    EXPECT_EQ(seen.result.left(success.size()), success) << seen.errors.join('|').toStdString();
    expect_destination(5);
}

// the continue dialog of a record whose commit lost the connection: its outcome is unknown and
// counted apart; Abort there ends the run with the tables not converted counted
TEST_F(wizard_interactive_runs, lost_commit_dialog_continue_and_abort)
{
    const test_process_locale locale("tr_TR.UTF-8");
    pg.exec("CREATE TABLE t (id int PRIMARY KEY, v text);"
            "INSERT INTO t SELECT g, 'v' || g FROM generate_series(1, 8) g;"
            "CREATE TABLE u (id int PRIMARY KEY, v text);"
            "INSERT INTO u SELECT g, 'u' || g FROM generate_series(1, 3) g");
    const std::string path = profile("t\nu");
    // the stand-in commits, then loses the connection
    setenv("OCISIM_FAULTS", "3113:COMMIT*INSERT*\"T\"*VALUES(5,*", 1);
    // The box for record 5, whose commit reached Oracle and then lost the connection.
    const std::string record =
        "t, record #5: The connection to Oracle was lost as the record was committed: whether "
        "Oracle wrote it is unknown (ORA-03113: end-of-file on communication channel)";
    // The count at the end of table t: one record of 8 has an unknown outcome.
    const std::string count = "t: 1 of 8 records may or may not have been written: the "
                              "connection to Oracle was lost as they were committed";
    // All eight rows, record 5 included, because the fault comes after the commit.
    const std::vector<std::string> t_rows{"1\tv1", "2\tv2", "3\tv3", "4\tv4",
                                          "5\tv5", "6\tv6", "7\tv7", "8\tv8"};
    // Turns the finish page's messages into std::string so they can be compared with the expected
    // texts.
    const auto listed = [](const finish_seen& seen) {
        std::vector<std::string> lines;
        for (const QString& line : seen.errors)
            lines.push_back(line.toStdString());
        return lines;
    };

    finish_seen seen;
    // Answers in order: the file dialog, Continue on the record's box, Continue on the count's
    // box.
    EXPECT_EQ(interactive_run(overwrite, {choose_file(path), {"Continue", false, {}},
                                          {"Continue", false, {}}},
                              seen),
              1);
    // The file dialog's text is empty, so it shows up as the first entry "".
    EXPECT_EQ(seen.boxes, (std::vector<std::string>{"", record, count}));
    EXPECT_EQ(listed(seen), (std::vector<std::string>{record, count}));
    EXPECT_EQ(oracle("SELECT * FROM \"T\" ORDER BY 1;"), t_rows);
    EXPECT_EQ(oracle("SELECT * FROM \"U\" ORDER BY 1;"),
              (std::vector<std::string>{"1\tu1", "2\tu2", "3\tu3"}));

    // Empties the destination so the second run starts again from nothing.
    for (const std::string& table : oracle("SELECT table_name FROM user_tables;"))
        ora.sql("DROP TABLE \"" + table + "\";");
    // Abort on the record's box ends the run at its first question; no count box follows.
    EXPECT_EQ(interactive_run(overwrite, {choose_file(path), {"Abort", false, {}}}, seen), 1);
    EXPECT_EQ(seen.boxes, (std::vector<std::string>{"", record}));
    // Both tables are counted as not converted, t included, although five of its rows were
    // written.
    EXPECT_EQ(listed(seen),
              (std::vector<std::string>{record, "The run was aborted by the user in table t: 2 "
                                                "of 2 tables were not converted."}));
    // The run stopped after record 5's commit, so only rows 1 to 5 exist.
    EXPECT_EQ(oracle("SELECT * FROM \"T\" ORDER BY 1;"),
              std::vector<std::string>(t_rows.begin(), t_rows.begin() + 5));
    // u was never created, because the run ended inside t.
    EXPECT_EQ(oracle("SELECT table_name FROM user_tables;"), std::vector<std::string>{"T"});
}
