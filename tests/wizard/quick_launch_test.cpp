/*
 * Runs the whole program against test PostgreSQL and Oracle databases through the
 * wizard_conversion fixture, with ui_steps playing against the sheet while the program runs. The
 * first test holds each source table inside the conversion with test_pg_hold. While the run is
 * held it reads the progress page, then releases the table and checks the rows copied, the finish
 * page and the settings store. The second test lowers the file size limit once the finish page is
 * shown, then checks the failed profile save and that the settings store is written only in whole
 * lines.
 */
#include "wizard_fixture.hpp"

#include "page_helpers.hpp"
#include "g_qt_page.hpp"
#include "g_qt_sheet.hpp"
#include "test_pg_hold.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include <memory>
#include <regex>
#include <string>
#include <vector>

TEST_F(wizard_conversion, quick_launch_converts_behind_the_progress_page_and_finish_gives_1)
{
    pg.exec("CREATE TABLE small (id int PRIMARY KEY, v text);"
            "INSERT INTO small VALUES (1, 'a'), (2, 'b');"
            "CREATE TABLE big (id int, v text);"
            "INSERT INTO big SELECT g, 'row ' || g FROM generate_series(1, 3000) g");
    // The profile lists the tables big and small. The statuses and positions below follow that
    // order.
    const std::string path = profile("big\nsmall");
    // each table held until the page has been looked at inside it
    std::unique_ptr<test_pg_hold> holds[] = {test_pg_hold::table(pg, "big"),
                                             test_pg_hold::table(pg, "small")};

    bool opened_on_progress = false;
    std::vector<std::string> statuses;
    std::vector<int> positions;
    QString result_text;
    bool errors_hidden = false;
    modal_script boxes;
    // once the run waits inside the table, the page is cleared and read at its next refresh,
    // which then shows the state of the held run
    QLabel* status = nullptr;
    QProgressBar* bar = nullptr;
    // Waits until the run is held inside the table. It then clears the status label 1323 and
    // resets the bar 1321, so the next text read is the one from a refresh during the hold.
    const auto held = [&](int table) {
        return [&, table] {
            if (!holds[table]->reached())
                return false;
            status = shown_sheet()->page_at(0)->findChild<QLabel*>(QStringLiteral("1323"));
            bar = shown_sheet()->page_at(0)->findChild<QProgressBar*>(QStringLiteral("1321"));
            status->clear();
            bar->reset();
            return true;
        };
    };
    const auto look = [&](int table) {
        return [&, table] {
            // Empty until the page refreshes. Returning false makes the step wait for that refresh
            // before the table is released.
            if (status->text().isEmpty())
                return false;
            statuses.push_back(status->text().toStdString());
            positions.push_back(bar->value());
            holds[table]->release();
            return true;
        };
    };
    ui_steps steps({
        [&] {
            qt_wizard_sheet* s = shown_sheet();
            if (!s || s->currentId() < 0)
                return false;
            // The sheet must open directly on the progress page, whose object name is "107", with
            // no welcome page first.
            opened_on_progress = s->currentPage()->objectName() == QStringLiteral("107");
            return true;
        },
        held(0),
        look(0),
        held(1),
        look(1),
        [&] { return shown_sheet()->currentId() != 0; },
        [&] {
            qt_wizard_sheet* s = shown_sheet();
            result_text = page_text(1, 1314);
            // After a run with no errors, the finish page hides its error list 1016.
            errors_hidden = !s->page_at(1)->findChild<QPlainTextEdit*>("1016")->isVisible();
            s->button(QWizard::FinishButton)->click();
            return true;
        },
    });
    const int result = run_tarnova({path});

    EXPECT_EQ(result, 1);
    EXPECT_TRUE(steps.all_done());
    EXPECT_TRUE(opened_on_progress);
    EXPECT_EQ(boxes.seen_widgets().size(), 0u) << boxes.texts()[0];
    // the page names the table in hand, and its bar has moved on with the first table
    EXPECT_EQ(statuses, (std::vector<std::string>{"Processing table 'big'",
                                                  "Processing table 'small'"}));
    // Two tables: the first counts 0 while held, and once big is done small starts at 50.
    EXPECT_EQ(positions, (std::vector<int>{0, 50}));
    EXPECT_EQ(result_text.toStdString(),
              "Wizard has migrated your PostgreSQL database to\nOracle server successfully.\n\n"
              "Click 'Finish' to exit the wizard.");
    EXPECT_TRUE(errors_hidden);
    EXPECT_EQ(oracle("SELECT COUNT(*), MAX(\"id\") FROM \"big\";"),
              std::vector<std::string>{"3000\t3000"});
    EXPECT_EQ(oracle("SELECT \"id\", \"v\" FROM \"small\" ORDER BY 1;"),
              (std::vector<std::string>{"1\ta", "2\tb"}));
    const std::string settings = test_read_file(settings_file());
    EXPECT_NE(settings.find("src=sz:" + pg.name() + "\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("dest=sz:" + ora.service() + "\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("oracleu=sz:" + ora.user() + "\n"), std::string::npos) << settings;
}

TEST_F(wizard_conversion, files_at_the_size_limit_are_files_that_cannot_be_written)
{
    pg.exec("CREATE TABLE t (id int)");
    const std::string before = test_read_file(settings_file());
    const std::string path = dir.file("saved.qlx");
    // The old limits are kept so they can be restored after the run, before the asserts.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit drops to 64 bytes. The hard limit stays, so it can be raised back
    // without privilege.
    const rlimit limit{64, saved.rlim_max};
    modal_script script({choose_file(path), {"OK", false, {}}});
    // the limit (ulimit -f) from the finish page on: a profile is longer than it, and so is
    // the settings store written at the end
    ui_steps steps({[&] {
        if (!on_page(1))
            return false;
        // The limit starts here, after the conversion, so the copy into Oracle below is not
        // affected.
        setrlimit(RLIMIT_FSIZE, &limit);
        page_control<QPushButton>(1, 1116)->click();
        click_sheet(QWizard::FinishButton);
        return true;
    }});
    const int result = run_tarnova({profile("t")});
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(steps.all_done());
    // Widget 0 is the file dialog and widget 1 the box with the EFBIG message.
    ASSERT_EQ(script.texts().size(), 2u);
    EXPECT_EQ(script.texts()[1], "Profile '" + path + "' cannot be saved: " + std::strerror(EFBIG)
                                     + ". Please verify the path and that the file may be written.");
    // each value that fits is stored, each file of the store written whole or not at all
    const std::string store = test_read_file(settings_file());
    EXPECT_LE(store.size(), 64u);
    EXPECT_NE(store.find(before), std::string::npos) << store;
    // Every line of the store has a name and either a dword or an sz value, so no line was cut off
    // by the limit.
    EXPECT_TRUE(std::regex_match(store, std::regex("([a-z_]+=(dword:[0-9]+|sz:[^\\n]*)\\n)+")))
        << store;
    EXPECT_EQ(oracle("SELECT table_name FROM user_tables;"), std::vector<std::string>{"t"});
}
