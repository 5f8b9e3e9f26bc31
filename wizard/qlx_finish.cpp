#include "qlx_finish.hpp"

#include "g_f_dlg.hpp"
#include "g_wiz_sh.hpp"
#include "qlx_shel.hpp"
#include "tarnova_convertor.hpp"
#include "tk_except.hpp"
#include "tk_log.hpp"
#include "tk_utils.hpp"

#include <filesystem>

namespace {

// the question before a save onto something that is there; empty when nothing is (a
// directory is refused by the save itself). a link is asked about by what the save writes:
// its target
std::wstring replace_question(const std::wstring& path)
{
    namespace fs = std::filesystem;
    const fs::path name(tk_to_ansi(path));
    std::error_code ec;
    const fs::file_status here = fs::symlink_status(name, ec);
    if (ec || !fs::exists(here) || fs::is_directory(here))
        return std::wstring();
    const std::wstring start = L"Profile '" + tk_escape_controls(path, false);
    if (!fs::is_symlink(here))
        return start + L"' already exists. Do you want to replace it?";
    fs::path target = fs::canonical(name, ec);
    const bool resolved = !ec;
    if (!resolved) {
        // a link to nothing: the save creates the last link's target
        target = name;
        for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
            const fs::path next = fs::read_symlink(target, ec);
            if (ec)
                break;
            target = next.is_absolute() ? next : target.parent_path() / next;
        }
        target = target.lexically_normal();
    } else if (fs::is_directory(target, ec)) {
        return std::wstring();
    }
    return start + L"' is a link to '" + tk_escape_controls(tk_to_unicode(target.string()), false)
           + (resolved ? L"', which already exists. Do you want to replace it?"
                       : L"', which does not exist. Do you want to create it?");
}

} // namespace

qlx_finish_page::qlx_finish_page()
    : gui_finish_page(qlx::finish_error_text, qlx::finish_success_text, qlx::profile_extension)
{
    add_control({id_save, control_kind::button, L"&Save Settings", 3});
}

void qlx_finish_page::on_command(int id, control_event event)
{
    if (id == id_save && event == control_event::clicked)
        on_save_settings();
    else
        gui_finish_page::on_command(id, event);
}

void qlx_finish_page::on_save_settings()
{
    const std::wstring& extension = get_extension();
    if (extension.size() < 3 || extension.size() > 4)
        throw tk_mail_assertion("..\\GUI2/g_finish.hpp", 137);
    save_file_dialog dialog(profile_file_filters(extension), qlx::profile_dialog_title, L"",
                            extension);
    if (!dialog.show())
        return;
    // the name the extension completed may be another file than the one the dialog showed
    const std::wstring question = replace_question(dialog.get_path());
    if (!question.empty() && !wizard_shell::question(question))
        return;
    tk_wtrace(2, L"Save settings to %ls", dialog.get_path().c_str());
    // a profile that was not written must not pass for saved
    std::wstring refusal;
    if (!tarnova_convertor::instance().save_profile_file(dialog.get_path(), &refusal))
        wizard_shell::error(refusal.empty() ? std::wstring(qlx::profile_not_saved) : refusal);
}
