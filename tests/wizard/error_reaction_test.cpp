/*
 * Tests how the wizard reacts to reported errors: error_handler passes each exception to
 * wizard_error_reaction, which shows a box or a Continue/Abort dialog, may throw
 * tk_final_exception, and adds a line to wizard_shell's error list. modal_script answers the
 * modals and records what was shown. Further tests cover how boxes and dialogs trim server texts,
 * the internal-error dialog's clipboard and mail buttons, tk_url_encode, and a death test in which
 * an internal error on a worker thread shows its dialog and ends the process with 255.
 */
#include "modal_script.hpp"
#include "wizard_fixture.hpp"

#include "error_handler.hpp"
#include "g_errdlg.hpp"
#include "g_gui_call.hpp"
#include "g_qt_desk.hpp"
#include "g_qt_svc.hpp"
#include "g_wiz_sh.hpp"
#include "qlx_error.hpp"
#include "qlx_run.hpp"
#include "tk_desktop.hpp"
#include "tk_except.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QAbstractButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

// the wizard's handler and reaction with an initialised shell, no sheet on the screen
class wizard_errors : public testing::Test {
protected:
    // The reaction is attached per test and detached in TearDown, so the handler keeps no pointer
    // to it once the fixture goes.
    void SetUp() override
    {
        gui_thread::end_closing();
        handler.set_reaction(&reaction);
        shell.on_sheet_init();
    }
    void TearDown() override { handler.set_reaction(nullptr); }

    // Declared first, so they are built before the handler, reaction and shell below and destroyed
    // after them.
    qt_wizard_services services;
    qt_desktop_backend desktop;
    error_handler handler{oracle_error_count, oracle_errors};
    wizard_error_reaction reaction;
    // The name ends in a blank, which is why the captions expected below hold two blanks before
    // "Error".
    wizard_shell shell{L"Dravenor 1.0 ", 0, 0, 0};
};

} // namespace

// receives the mailto urls the desktop would open
class url_catcher : public QObject {
    Q_OBJECT
public:
    // Filled by take while the catcher is set as the mailto handler, instead of a mail program
    // opening.
    QList<QUrl> urls;
public slots:
    void take(const QUrl& url) { urls << url; }
};

TEST_F(wizard_errors, reaction_to_each_level)
{
    struct reaction_case {
        const char* what;
        int level;
        bool may_continue;
        bool suppressed_before;
        modal_script::answer answer;
        bool throws;
        bool suppressed_after;
        const char* kind;           // "box", "dialog" or "" for nothing shown
    };
    // Level 1 shows an OK box and throws unless may_continue; levels 0 and 3 show a Continue/Abort
    // dialog where Abort throws unless may_continue; a ticked Continue, or a ticked Abort that may
    // go on, turns suppression on; when suppressed nothing is shown, and level 1 still throws.
    const reaction_case cases[] = {
        {"level 1 ends the operation", 1, false, false, {"OK", false, {}}, true, false, "box"},
        {"level 1 may go on", 1, true, false, {"OK", false, {}}, false, false, "box"},
        {"level 1 suppressed: no box", 1, false, true, {}, true, true, ""},
        {"level 0 continue", 0, false, false, {"Continue", false, {}}, false, false, "dialog"},
        {"level 0 tick and continue", 0, false, false, {"Continue", true, {}}, false, true,
         "dialog"},
        {"level 0 abort keeps no tick", 0, false, false, {"Abort", true, {}}, true, false,
         "dialog"},
        {"level 0 abort that may go on keeps the tick", 0, true, false, {"Abort", true, {}},
         false, true, "dialog"},
        {"level 0 escape means continue", 0, false, false,
         {"", false, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }}, false, false,
         "dialog"},
        {"level 0 suppressed: nothing", 0, false, true, {}, false, true, ""},
        {"level 3 as level 0", 3, false, false, {"Abort", false, {}}, true, false, "dialog"},
    };
    for (const reaction_case& c : cases) {
        // Each case starts from an empty error list and its own suppression setting.
        shell.clear_errors();
        handler.set_suppress(c.suppressed_before);
        handler.set_context(L"t");
        modal_script script;
        if (*c.kind)
            script.add(c.answer);
        bool thrown = false;
        try {
            // The text holds %, markup, & and a line break to show they pass as plain text; the
            // expected line has the line break as a blank and the context "t: " in front.
            handler.handle(tk_exception("50% <b>bold</b> & more\nnext line", c.level),
                           c.may_continue);
        } catch (const tk_final_exception&) {
            thrown = true;
        }
        handler.clear_context();
        EXPECT_EQ(thrown, c.throws) << c.what;
        EXPECT_EQ(handler.is_suppressed(), c.suppressed_after) << c.what;
        EXPECT_EQ(script.seen_widgets().size(), *c.kind ? 1u : 0u) << c.what;
        const std::string text = "t: 50% <b>bold</b> & more next line";
        if (*c.kind && !script.seen_widgets().empty()) {
            EXPECT_EQ(script.seen_widgets()[0].kind.toStdString(), c.kind) << c.what;
            EXPECT_EQ(script.texts()[0], text) << c.what;
            EXPECT_EQ(script.seen_widgets()[0].caption.toStdString(), "Dravenor 1.0  Error")
                << c.what;
        }
        // Every case, shown or suppressed, thrown or not, adds the same one line to the list.
        EXPECT_EQ(shell.get_errors(), std::vector<std::string>{text}) << c.what;
        // an abort outside a run ends that operation only: no closing line
        EXPECT_EQ(shell.get_closing_line(), "") << c.what;
    }
}

// 27 record errors (3 tables of 9) are reported: the first 20 are listed and the other 7 only
// counted, while the table lines and all 25 level-1 errors are listed.
TEST_F(wizard_errors, error_list_keeps_twenty_record_errors_every_other_and_a_run_start_empties_it)
{
    // Suppressed, so nothing is shown and only the list fills.
    handler.set_suppress(true);
    const auto report = [&](const std::string& text, int level) {
        try {
            handler.handle(tk_exception(text, level), false);
        } catch (const tk_final_exception&) {
        }
    };
    // each table's own line after its records, whatever the records before filled
    std::vector<std::string> expected;
    int records = 0;
    for (int table = 1; table <= 3; ++table) {
        const std::wstring name = L"t" + std::to_wstring(table);
        for (int record = 1; record <= 9; ++record) {
            handler.set_record_context(name, record);
            report("bad", 0);
            // records counts across tables: t1 fills 1 to 9, t2 10 to 18, t3's records 1 and 2 are
            // 19 and 20, and its records 3 to 9 are left out.
            if (++records <= 20)
                expected.push_back("t" + std::to_string(table) + ", record #"
                                   + std::to_string(record) + ": bad");
        }
        handler.set_context(name);
        report("9 of 9 records were not written", 0);
        expected.push_back("t" + std::to_string(table) + ": 9 of 9 records were not written");
    }
    handler.clear_context();
    for (int i = 1; i <= 25; ++i) {
        report("error " + std::to_string(i), 1);
        expected.push_back("error " + std::to_string(i));
    }
    EXPECT_EQ(shell.get_errors(), expected);
    EXPECT_EQ(shell.get_unlisted_errors(), 7u);

    // errors of the pages before a run are not the run's
    shell.set_closing_line("closing");
    wizard_run_hooks hooks;
    // The run's start empties the list, the unlisted count and the closing line, and starts the
    // shell's timer, stopped at the end.
    hooks.on_start();
    EXPECT_TRUE(shell.get_errors().empty());
    EXPECT_EQ(shell.get_unlisted_errors(), 0u);
    EXPECT_EQ(shell.get_closing_line(), "");
    // the count starts anew with the run
    handler.set_record_context(L"t", 1);
    report("bad", 0);
    handler.clear_context();
    EXPECT_EQ(shell.get_errors(), std::vector<std::string>{"t, record #1: bad"});
    EXPECT_TRUE(shell.is_timer_running());
    shell.stop_timer();
}

// One server text goes through an error box, a message box and a Continue dialog; each shows it
// with trailing blanks and line breaks cut, inner tabs as blanks, and leading blanks kept.
TEST_F(wizard_errors, boxes_and_dialogs_show_server_texts_trimmed_with_tabs_as_blanks)
{
    const std::pair<std::wstring, std::string> cases[] = {
        {L"FATAL:  password authentication failed for user \"x\"\n",
         "FATAL:  password authentication failed for user \"x\""},
        {L"Connection refused\n\tIs the server running?\n",
         "Connection refused\n Is the server running?"},
        {L"a\tb \t\r\n\n", "a b"},
        {L"\n\t\n", ""},
        {L"  kept in front, 100% as it is", "  kept in front, 100% as it is"},
    };
    for (const auto& [text, shown] : cases) {
        // One answer for each of the three modals below, in their order.
        modal_script script({{"OK", false, {}}, {"OK", false, {}}, {"Continue", false, {}}});
        wizard_shell::error(text);
        wizard_shell::message(text);
        dlg_error_continue(text).run();
        EXPECT_EQ(script.texts(), std::vector<std::string>(3, shown)) << shown;
    }
}

TEST_F(wizard_errors, internal_error_dialog_copies_and_mails_the_raw_text)
{
    url_catcher catcher;
    // Unset before the asserts below, so a failed one cannot return with the handler still set.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "take");
    const std::wstring message = L"50% <b>bold</b> & more\nnext line \u00e9";
    modal_script script({{"Copy to clipboard", false, {}}, {"Send bug", false, {}}});
    EXPECT_EQ(dlg_error_ex(message).run(), dlg_error_ex::id_copy);
    // Compared as UTF-16; every character of the message lies in the BMP, so the unit-by-unit copy
    // matches.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdU16String(),
              std::u16string(message.begin(), message.end()));
    EXPECT_EQ(dlg_error_ex(message).run(), dlg_error_ex::id_send_bug);
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));

    ASSERT_EQ(script.seen_widgets().size(), 2u);
    EXPECT_EQ(script.seen_widgets()[0].caption.toStdString(), "Dravenor 1.0  Error");
    // The dialog shows the text unchanged, é as its UTF-8 bytes.
    EXPECT_EQ(script.texts()[0], "50% <b>bold</b> & more\nnext line \xc3\xa9");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toEncoded().toStdString(),
              tk_bug_mail_url("Dravenor 1.0 ", "50% <b>bold</b> & more\nnext line \xc3\xa9"));
    // Subject and body are percent-encoded, with %25, %3C, %26 and %0D%0A standing for %, <, & and
    // the line break.
    EXPECT_EQ(catcher.urls[0].toEncoded().toStdString(),
              "mailto:bugs@varnholt.invalid?subject=Bug%20report%20on%20Dravenor%201.0%20"
              "&body=50%25%20%3Cb%3Ebold%3C%2Fb%3E%20%26%20more%0D%0Anext%20line%20%C3%A9");
}

TEST(wizard_url, encoding_keeps_unreserved_and_makes_line_breaks_crlf)
{
    // Unreserved characters stay; every other byte becomes %XX in capitals, and each of \n, \r\n
    // and \r becomes one %0D%0A.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"%&=?#+/", "%25%26%3D%3F%23%2B%2F"},
        {"a\nb", "a%0D%0Ab"},
        {"a\r\nb", "a%0D%0Ab"},
        {"a\rb", "a%0D%0Ab"},
        {"\n\n", "%0D%0A%0D%0A"},
        {"\xc3\xa9\xe2\x82\xac", "%C3%A9%E2%82%AC"},
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(tk_url_encode(text), encoded) << text;
}

// the child of the death test: an internal error raised on a worker thread
void internal_error_on_a_worker()
{
    // The child process builds its own services, handler and reaction, as no fixture runs there.
    gui_thread::end_closing();
    qt_wizard_services services;
    error_handler handler{oracle_error_count, oracle_errors};
    wizard_error_reaction reaction;
    handler.set_reaction(&reaction);
    // Writes the dialog's caption and control 1320's text to stderr, where EXPECT_EXIT matches
    // them, and flushes before clicking the button named "1", as the process ends after it.
    modal_script script({{"", false, [](QWidget* w) {
                              std::fprintf(stderr, "dialog|%s|%s\n",
                                           w->windowTitle().toUtf8().constData(),
                                           control_text(w, "1320").toUtf8().constData());
                              std::fflush(stderr);
                              w->findChild<QAbstractButton*>("1")->click();
                          }}});
    // A level-2 error raised off the main thread; detached, as the process is to end from the
    // dialog, not by joining the thread.
    std::thread worker([&handler] { handler.handle(tk_exception("broken <state>", 2), true); });
    worker.detach();
    const test_watchdog watchdog("the internal error dialog and the exit");
    // The main thread only runs events so the dialog the worker asks for can show; the loop never
    // ends, the process is to exit with 255.
    for (;;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TEST(wizard_death, internal_error_on_a_worker_shows_the_dialog_and_exits_255)
{
    // The threadsafe style re-runs the test binary for the child, since the child starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes when the child exits with 255 and its stderr holds the dialog line the script
    // printed.
    EXPECT_EXIT(internal_error_on_a_worker(), testing::ExitedWithCode(255),
                "dialog\\|Error\\|broken <state>");
}

#include "error_reaction_test.moc"
