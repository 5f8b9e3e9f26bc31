/*
 * Drives the wizard with profiles it must refuse and with servers it cannot reach, and checks each
 * box shown, the exit value, the settings file and that nothing reached the target. Files that
 * could block or take much memory go to a child process: the parent runs a wizard_child test
 * through run_child with the profile in WIZARD_CHILD_PROFILE, the child bounds its address space,
 * launches, and prints its boxes and result to stdout, and the parent picks those lines out of the
 * runner's output. The other tests run in-process, answering modals with modal_script and acting
 * on the sheet with ui_steps, then read back what modal_script saw.
 */
#include "wizard_fixture.hpp"

#include "g_qt_sheet.hpp"
#include "page_helpers.hpp"

#include <QAbstractButton>
#include <QDialog>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The box for a file that reads but is not a profile, such as the plain key=value file below.
const char unreadable_profile[] =
    "Profile cannot be read. Please verify that the file is a conversion profile.";

// The box for a profile with no table and no setting; used below for an empty file, one of blanks
// only, and a lone byte-order mark with or without blank lines.
std::string empty_profile(const std::string& path)
{
    return "Profile '" + path + "' is empty: it names no table and no setting. Please verify the "
                                "correct path/name was given.";
}

// The box for a profile with settings but no selected table, including one that lists only
// queries.
std::string no_tables(const std::string& path)
{
    return "Profile '" + path + "' names no table to convert. Please select the tables in the "
                                "wizard and save the profile again.";
}

// One shown modal's caption and text as std::string, so gtest can compare and print them.
struct seen_box {
    std::string caption;
    std::string text;
};

// Keeps the order in which the script saw its modals; boxes and dialogs both appear, the kind is
// dropped.
std::vector<seen_box> boxes_of(const modal_script& script)
{
    std::vector<seen_box> out;
    for (const modal_script::seen& s : script.seen_widgets())
        out.push_back({s.caption.toStdString(), s.text.toStdString()});
    return out;
}

// the last session's settings, with options a quick launch's first-start ones would replace
std::string stored_settings(const std::string& extra = "")
{
    // Writes the whole settings file and returns its exact text, so a test can check afterwards
    // that a refused launch left it byte for byte unchanged.
    const std::string text = "pgsport=dword:" + test_pg_server::get().port
                             + "\nmode=dword:2\ntab_def=dword:1\nuppercase=dword:0\n" + extra;
    test_write_file(settings_file(), text);
    return text;
}

// with WIZARD_CHILD_BOUND set, the child may take at most this much more address space from
// the start of its wizard on: far more than a wizard that refuses a profile takes, far less
// than one that reads a large file whole
constexpr rlim_t child_more_space = 256 << 20;

// Does nothing unless WIZARD_CHILD_BOUND is set, so the test run directly or by the whole suite
// stays unbounded.
void bound_child()
{
    if (!std::getenv("WIZARD_CHILD_BOUND"))
        return;
    // VmSize there is the process's virtual size in kB, the same measure RLIMIT_AS bounds.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) != 0)
            continue;
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
        // substr(7) skips "VmSize:"; stoull skips the blanks and stops at " kB". E.g. VmSize
        // 400000 kB gives 409,600,000 + 268,435,456 = 678,035,456 bytes as the soft limit; the
        // hard limit is kept.
        limit.rlim_cur = std::stoull(line.substr(7)) * 1024 + child_more_space;
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
        return;
    }
    // Without the line the child would run unbounded and a large read could pass unnoticed, so the
    // child fails instead.
    FAIL() << "no VmSize in /proc/self/status";
}

// the boxes a child saw, one "box|caption|text" line each, on stdout
void print_boxes(const modal_script& script)
{
    // Only boxes are printed; the text goes out as UTF-8 so the parent compares the same bytes it
    // expects.
    for (const modal_script::seen& s : script.seen_widgets())
        if (s.kind == QStringLiteral("box"))
            std::printf("box|%s|%s\n", s.caption.toUtf8().constData(), s.text.toUtf8().constData());
}

} // namespace

// a quick launch with the profile named in WIZARD_CHILD_PROFILE; what it showed on stdout
TEST(wizard_child, quick_launch)
{
    // Only the parent sets the variable; run any other way, this test is skipped.
    const char* path = std::getenv("WIZARD_CHILD_PROFILE");
    if (!path)
        GTEST_SKIP() << "run by the parent test only";
    reset_settings();
    // Answers up to two boxes with OK; the parent checks how many were shown.
    modal_script script({{"OK", false, {}}, {"OK", false, {}}});
    // Bounded after the reset and the script are in place and just before the launch, so the room
    // counts from the wizard's start.
    bound_child();
    // The profile path as the only argument makes a quick launch.
    const int result = run_tarnova({path});
    print_boxes(script);
    // result= is one of the three prefixes the parent keeps from the runner's output.
    std::printf("result=%d\n", result);
}

// Load Settings of the profile named in WIZARD_CHILD_PROFILE, then Cancel; what it showed
TEST(wizard_child, load_settings)
{
    const char* path = std::getenv("WIZARD_CHILD_PROFILE");
    if (!path)
        GTEST_SKIP() << "run by the parent test only";
    reset_settings();
    // Answers in order: the file chooser picks the profile, OK closes the refusal box, Yes
    // confirms leaving the wizard after Cancel.
    modal_script script({choose_file(path), {"OK", false, {}}, {"Yes", false, {}}});
    bool stayed = false;
    ui_steps steps({at(p_welcome, [&] {
        click_control(p_welcome, 1115);
        // A refused load must leave the welcome page shown; stayed carries that to the parent.
        stayed = on_page(p_welcome);
        click_sheet(QWizard::CancelButton);
    })});
    bound_child();
    // No arguments, so the sheet opens on the welcome page where the step above runs.
    const int result = run_tarnova({});
    print_boxes(script);
    // stayed prints as 1 or 0 so the parent compares it as text.
    std::printf("stayed=%d\nresult=%d\n", stayed ? 1 : 0, result);
}

namespace {

// a profile file's path and the box its quick launch or load shows
struct refused_file {
    std::string path;
    std::string text;
};

} // namespace

// Each file goes through both ways in a fresh bounded child; a read that blocked, looped or grew
// past the bound shows in the child's status or in its printed lines.
TEST_F(wizard_conversion, file_that_is_no_profile_text_is_refused_at_once_in_bounded_memory)
{
    // A named pipe: opening it for reading blocks until a writer comes, so the refusal has to come
    // from the file's type.
    const std::string fifo = dir.file("fifo.qlx");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // 50 MiB of value, far over the 8 MiB that the box names.
    const std::string big = dir.write("big.qlx", "[Generic settings]\r\nsrc=" + std::string(50 << 20, 'x'));
    const std::string loop = dir.file("loop.qlx");
    // A symlink to itself: opening it fails with ELOOP, which the expected box gives as strerror's
    // text.
    ASSERT_EQ(symlink("loop.qlx", loop.c_str()), 0);
    const std::string nul = dir.write("nul.qlx", std::string("[Generic settings]\r\nsrc=a\0b\r\n", 26));
    const std::string long_line
        = dir.write("long.qlx", "[Generic settings]\r\n\r\nsrc=" + std::string(65533, 'x') + "\r\n");
    const std::string wrong_path = ". Please verify the correct path/name was given.";
    const std::string not_a_profile = ". Please verify that the file is a conversion profile.";
    // The start of the box for files that exist but cannot be read; the reason and the advice
    // follow.
    const auto file = [](const std::string& path) { return "Profile '" + path + "' cannot be read: "; };
    const refused_file cases[] = {
        {dir.path(), file(dir.path()) + "it is a directory, not a file" + wrong_path},
        {fifo, file(fifo) + "it is a device or a pipe, not a file" + wrong_path},
        {"/dev/zero", file("/dev/zero") + "it is a device or a pipe, not a file" + wrong_path},
        // there, but it does not open: not "does not exist"
        {loop, file(loop) + std::strerror(ELOOP)
                   + ". Please verify the path and that the file may be read."},
        {big, file(big) + "it is larger than 8 MiB, which no profile is" + not_a_profile},
        {nul, "Line 2 of the profile holds a NUL byte, which no profile text holds" + not_a_profile},
        {long_line, "Line 3 of the profile is longer than 65536 bytes, and a profile line holds at "
                    "most 4095 bytes" + not_a_profile},
    };
    // The whole settings file expected after each child: the port line alone.
    const std::string settings = "pgsport=dword:" + test_pg_server::get().port + "\n";
    for (const refused_file& c : cases) {
        // Each file goes through the command-line launch and through Load Settings, each in its
        // own child.
        for (const std::string way : {"quick_launch", "load_settings"}) {
            // the file dialog opens a directory instead of choosing it, and takes no loop
            if ((c.path == dir.path() || c.path == loop) && way == "load_settings")
                continue;
            std::string out;
            std::string err;
            // WIZARD_CHILD_BOUND turns the bound on; MALLOC_ARENA_MAX=1 stops glibc from reserving
            // further malloc arenas, whose reserved address space would count against the bound.
            const int status = run_child("wizard_child." + way,
                                         {"WIZARD_CHILD_PROFILE=" + c.path, "WIZARD_CHILD_BOUND=1",
                                          "MALLOC_ARENA_MAX=1"},
                                         &out, &err);
            const std::string what = way + " of " + c.path;
            // The runner's stderr is cut to 2000 characters so a failing child does not flood the
            // message.
            EXPECT_EQ(status, 0) << what << "\n" << out << err.substr(0, 2000);
            // the child's own lines among the runner's
            std::vector<std::string> seen;
            std::istringstream lines(out);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("box|", 0) == 0 || line.rfind("stayed=", 0) == 0
                    || line.rfind("result=", 0) == 0)
                    seen.push_back(line);
            // over the sheet, the box's caption names the program; Cancel then asks
            const std::vector<std::string> expected
                = way == "quick_launch"
                      ? std::vector<std::string>{"box|Error|" + c.text, "result=0"}
                      : std::vector<std::string>{"box|Dravenor 1.0  Error|" + c.text,
                                                 "box|Dravenor 1.0  Question|Are you sure you "
                                                 "want to exit the wizard?",
                                                 "stayed=1", "result=0"};
            // A missing or extra box, a missing question or another result shows as a difference
            // in the whole list.
            EXPECT_EQ(seen, expected) << what;
            EXPECT_EQ(test_read_file(settings_file()), settings) << what;
        }
    }
}

TEST_F(wizard_conversion, profile_that_does_not_exist_gets_its_box_and_no_sheet)
{
    const std::string settings = stored_settings();
    // One OK answer, for the does-not-exist box.
    modal_script script({{"OK", false, {}}});
    bool sheet_seen = false;
    // Checks at every step whether a sheet is shown; sheet_seen stays true once set.
    ui_steps steps({[&] { sheet_seen = sheet_seen || shown_sheet(); return false; }});
    // A launch refused before its run ends with 0; a run that converts ends with 1, as in the test
    // below.
    EXPECT_EQ(run_tarnova({dir.file("none.qlx")}), 0);
    const std::vector<seen_box> boxes = boxes_of(script);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "Profile '" + dir.file("none.qlx")
                                 + "' does not exist. Please verify the correct path/name was "
                                   "given.");
    EXPECT_FALSE(sheet_seen);
    // a launch that ended before its run leaves the last session's settings as they were
    EXPECT_EQ(test_read_file(settings_file()), settings);
}

// Each profile reads as a file but is refused for what it says; the empty user_tables check shows
// that nothing reached Oracle.
TEST_F(wizard_conversion, profile_that_does_not_read_or_is_refused_converts_nothing)
{
    // The source has a table t, so a profile that slipped through with t selected would create it
    // in Oracle.
    pg.exec("CREATE TABLE t (id int)");
    const std::string no_table = profile("");
    // a query the table page offers is not one the run converts
    const std::string queries_only = dir.write(
        "queries.qlx", "[Generic settings]\r\nsrc=" + pg.name()
                           + "\r\n[Available Queries]\r\nq=SELECT 1 AS x\r\n");
    // Each case pairs a file with the only box it may show.
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {dir.write("plain.qlx", "key=value\r\n"), unreadable_profile},
        {profile("t", "", "mode=x"),
         "Invalid profile value 'x' for the key 'mode': it must be one digit. Please verify the "
         "profile."},
        // a profile that says two things, with values that each read
        {profile("t\nt=SELECT 1 AS id"),
         "The profile gives the key 't' of the section [Selected Tables] two values: '' and "
         "'SELECT 1 AS id'. Please verify the profile."},
        {profile("t", "", "mode=2\r\nmode=0"),
         "The profile gives the key 'mode' of the section [Generic settings] two values: '2' and "
         "'0'. Please verify the profile."},
        // names that would be ignored: the table's mode, or which tables
        {profile("t", "", "Mode=2"),
         "Line 5 of the profile gives the key 'Mode', which is not the key 'mode' of the section "
         "[Generic settings]: keys and section names are read exactly as written. Please verify "
         "the profile."},
        {profile("", "", "[ Selected Tables ]\r\nt"),
         "Line 5 of the profile names the section [ Selected Tables ], which is not the section "
         "[Selected Tables]: keys and section names are read exactly as written. Please verify "
         "the profile."},
        // a latin-1 byte: read, the query would select other rows
        {profile("t\nq=SELECT 'caf\xE9' AS v"),
         "Line 13 of the profile is not UTF-8 text: a profile is read as UTF-8, and other bytes "
         "would change what it says. Please save the profile as UTF-8."},
        {profile("t", "OraSecret1\r\npassword=OraSecret2"),
         "The profile gives the key 'password' of the section [Oracle settings] two different "
         "values, which are not shown: it holds a password. Please verify the profile."},
        // what a failed copy or a full disk leaves, and settings without a table: a run would
        // convert nothing and say it succeeded
        {dir.write("empty.qlx", ""), empty_profile(dir.file("empty.qlx"))},
        {dir.write("blanks.qlx", "  \r\n\t\r\n\n"), empty_profile(dir.file("blanks.qlx"))},
        {dir.write("bom.qlx", "\xEF\xBB\xBF"), empty_profile(dir.file("bom.qlx"))},
        {dir.write("bom_line.qlx", "\xEF\xBB\xBF\r\n\r\n"), empty_profile(dir.file("bom_line.qlx"))},
        {no_table, no_tables(no_table)},
        {queries_only, no_tables(queries_only)},
    };
    for (const auto& c : cases) {
        // the registry names a database whose tables must not be converted
        const std::string settings = stored_settings("src=sz:" + pg.name() + "\n");
        modal_script script({{"OK", false, {}}});
        // a profile run after all ends here, and fails below by what it did
        ui_steps steps({[] {
            qt_wizard_sheet* s = shown_sheet();
            if (!s || s->currentId() != 1)
                return false;
            s->button(QWizard::FinishButton)->click();
            return true;
        }});
        // The box text tags each failure, as the cases have no other name.
        EXPECT_EQ(run_tarnova({c.path}), 0) << c.text;
        const std::vector<seen_box> boxes = boxes_of(script);
        ASSERT_EQ(boxes.size(), 1u) << c.text;
        EXPECT_EQ(boxes[0].caption, "Error");
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(test_read_file(settings_file()), settings) << c.text;
        // The target's table list stays empty for every refused profile.
        EXPECT_TRUE(oracle("SELECT table_name FROM user_tables;").empty());
    }
}

// The program's arguments are joined by one blank each: "dir/my" and "run.qlx" give "dir/my
// run.qlx", the renamed profile, which then runs and converts t.
TEST_F(wizard_conversion, profile_path_is_the_arguments_joined_by_blanks)
{
    pg.exec("CREATE TABLE t (id int)");
    const std::string path = profile("t");
    const std::string spaced = dir.path() + "/my run.qlx";
    ASSERT_EQ(std::rename(path.c_str(), spaced.c_str()), 0);
    modal_script script;
    ui_steps steps({[&] {
        qt_wizard_sheet* s = shown_sheet();
        if (!s || s->currentId() != 1)
            return false;
        s->button(QWizard::FinishButton)->click();
        return true;
    }});
    // 1 is the result of a launch that ran its conversion.
    EXPECT_EQ(run_tarnova({dir.path() + "/my", "run.qlx"}), 1);
    EXPECT_EQ(oracle("SELECT table_name FROM user_tables;"), std::vector<std::string>{"t"});
}

// Each connection failure before the sheet shows one error box with only OK, ends with 0 and
// leaves the settings unchanged; only the listener case opens help.
TEST_F(wizard_conversion, server_failures_before_the_sheet_end_with_0)
{
    // A listener at localhost:1521; the listener case then points the settings at port 1599, which
    // it does not serve.
    ora.add_listener("localhost:1521");
    // the server's own text, in its language
    test_pg_server wrong_password = test_pg_server::get();
    wrong_password.password = "wrong-password";
    // Compared as a part of the box (whole is false), since the box may add text around the
    // server's own.
    const std::string refused_password = wrong_password.refusal("postgres");
    ASSERT_FALSE(refused_password.empty());
    // nothing listens on port 1
    test_pg_server unreachable = test_pg_server::get();
    unreachable.port = "1";
    std::string refused_port = unreachable.refusal("postgres");
    ASSERT_FALSE(refused_port.empty());
    // as a box shows it: its tabs are blanks
    std::replace(refused_port.begin(), refused_port.end(), '\t', ' ');
    struct failure {
        const char* what;
        std::string profile;
        std::string text;         // the first box's text, or its start
        // true: the box text must equal text; false: text need only appear in it.
        bool whole;
    };
    const failure cases[] = {
        {"postgresql unreachable", profile("t"), refused_port, false},
        {"oracle password", profile("t", "wrong-password"), "Invalid user name or password.", true},
        {"postgresql password", profile("t", "", "", "wrong-password"),
         refused_password, false},
        {"oracle listener", profile("t"),
         "ORA-12541: no listener. For more information see Troubleshooting\narticle of the "
         "product documentation.",
         true},
    };
    for (const failure& c : cases) {
        fake_help help;
        stored_settings();
        // The unreachable case replaces the settings with the port 1 line alone.
        if (std::string(c.what) == "postgresql unreachable")
            test_write_file(settings_file(), "pgsport=dword:1\n");
        // a port the named listener does not serve
        if (std::string(c.what) == "oracle listener")
            test_write_file(settings_file(), test_read_file(settings_file())
                                                 + "oracleh=sz:localhost\noraport=sz:1599\n");
        // Settings after the case's edits; the launch must leave exactly these.
        const std::string settings = test_read_file(settings_file());
        // the first one's buttons: there is nothing to go on with
        QStringList buttons;
        // The first answer takes whatever modal comes first: it collects each button's text
        // without '&' mnemonics, clicks OK if there is one, else rejects it as a dialog. The later
        // answers take a second box or a Continue dialog, which the size check then reports.
        modal_script script({{"", false,
                              [&](QWidget* w) {
                                  QAbstractButton* ok = nullptr;
                                  for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
                                      buttons << b->text().remove('&');
                                      if (buttons.back() == QStringLiteral("OK"))
                                          ok = b;
                                  }
                                  if (ok)
                                      ok->click();
                                  else if (auto* d = qobject_cast<QDialog*>(w))
                                      d->reject();
                              }},
                             {"OK", false, {}},
                             {"Continue", false, {}}});
        bool sheet_seen = false;
        ui_steps steps({[&] { sheet_seen = sheet_seen || shown_sheet(); return false; }});
        EXPECT_EQ(run_tarnova({c.profile}), 0) << c.what;
        const std::vector<seen_box> boxes = boxes_of(script);
        // The checks below assume exactly one box and are skipped when there is not.
        EXPECT_EQ(boxes.size(), 1u) << c.what;
        if (boxes.size() != 1u)
            continue;
        // The first modal must be a box, not a Continue dialog.
        EXPECT_EQ(script.seen_widgets()[0].kind.toStdString(), "box") << c.what;
        // The buttons joined by commas must be exactly "OK": no Continue or Abort is offered.
        EXPECT_EQ(buttons.join(QLatin1Char(',')).toStdString(), "OK") << c.what;
        EXPECT_EQ(boxes[0].caption, "Error") << c.what;
        if (c.whole)
            EXPECT_EQ(boxes[0].text, c.text) << c.what;
        else
            EXPECT_NE(boxes[0].text.find(c.text), std::string::npos) << c.what << boxes[0].text;
        EXPECT_FALSE(sheet_seen) << c.what;
        // fake_help records the help viewer's arguments; only the listener case may open it, with
        // context id 1017 and the help file, the others leaving it empty.
        const bool listener = std::string(c.what) == "oracle listener";
        EXPECT_EQ(help.viewer_args(listener),
                  listener ? "--contextid=1017\n" + fake_help::help_file() + "\n" : std::string())
            << c.what;
        EXPECT_EQ(test_read_file(settings_file()), settings) << c.what;
    }
}

// The child runs with LD_LIBRARY_PATH emptied; it must show exactly one error box mentioning the
// Oracle client and end with 0.
TEST_F(wizard_conversion, missing_oracle_client_shows_one_box_and_ends_with_0)
{
    const std::string path = profile("t");
    std::string out;
    std::string err;
    const int status = run_child("wizard_child.quick_launch",
                                 {"WIZARD_CHILD_PROFILE=" + path, "LD_LIBRARY_PATH="}, &out, &err);
    EXPECT_EQ(status, 0) << err;
    // The first and last "box|" are at the same place only with one box or none; the next check
    // rules out none.
    EXPECT_EQ(out.find("box|"), out.rfind("box|")) << out;
    EXPECT_NE(out.find("box|Error|"), std::string::npos) << out;
    EXPECT_NE(out.find("Oracle client"), std::string::npos) << out;
    EXPECT_NE(out.find("result=0\n"), std::string::npos) << out;
}

// A profile naming a table the source lacks still runs: one Continue dialog reports it, page 1
// lists the same line, and the existing table converts.
TEST_F(wizard_conversion, table_the_source_lacks_is_reported_and_listed)
{
    pg.exec("CREATE TABLE t (id int)");
    modal_script script({{"Continue", false, {}}});
    QString listed;
    ui_steps steps({[&] {
        qt_wizard_sheet* s = shown_sheet();
        if (!s || s->currentId() != 1)
            return false;
        // Read before Finish closes the sheet.
        listed = page_text(1, 1016);
        s->button(QWizard::FinishButton)->click();
        return true;
    }});
    // Selects nosuch and t, in that order.
    EXPECT_EQ(run_tarnova({profile("nosuch\nt")}), 1);
    ASSERT_EQ(script.seen_widgets().size(), 1u);
    const std::string text = script.texts()[0];
    EXPECT_EQ(text, "nosuch: Table does not exist in the source database");
    // The listing ends with two line breaks after the report.
    EXPECT_EQ(listed.toStdString(), text + "\n\n");
    EXPECT_EQ(oracle("SELECT table_name FROM user_tables;"), std::vector<std::string>{"t"});
}
