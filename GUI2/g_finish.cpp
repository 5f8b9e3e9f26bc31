/*
 * Builds the wizard's closing page. When the page initialises, it disables Cancel and Help and
 * reads the run's errors from the wizard_shell singleton. It then adds a count line for record
 * errors that were not listed, followed by the run's closing line. If nothing was collected, the
 * page shows the success text. Otherwise it shows the error text with every entry in a read-only
 * multiline box. The first focus of that box, which page_init triggers itself, clears the
 * selection and moves focus to Finish; m_first_focus makes this happen once only.
 */
#include "g_finish.hpp"

#include "g_wiz_sh.hpp"
#include "g_wiz_svc.hpp"
#include "tk_log.hpp"
#include "tk_utils.hpp"

namespace {

// after the listed errors, before the closing line
std::string unlisted_line(std::size_t unlisted)
{
    // For 3 unlisted errors this gives "3 more record errors were not listed: the list names the
    // first 20."
    return std::to_string(unlisted) + " more record "
           + (unlisted == 1 ? "error was" : "errors were") + " not listed: the list names the first "
           + std::to_string(wizard_shell::max_errors) + ".";
}

} // namespace

gui_finish_page::gui_finish_page(const std::wstring& error_text, const std::wstring& success_text,
                                 const std::wstring& extension)
    : wizard_page(template_id), m_error_text(error_text), m_success_text(success_text),
      m_extension(extension)
{
    add_flags(page_hide_header);
    set_buttons(wizard_finish);
    add_control({id_title, control_kind::title, L"Conversion is Completed", 0});
    add_control({id_result, control_kind::label, L"", 1});
    add_control({id_errors, control_kind::multiline, L"", 2, true});
}

bool gui_finish_page::page_init()
{
    tk_trace(2, "gui_finish_page::page_init");
    set_title_font(id_title);
    wizard_shell& sheet = wizard_shell::instance();
    sheet.enable_button(sheet_cancel, false);
    sheet.enable_button(sheet_help, false);
    wizard_page_view* v = view();
    // Without a view there is nothing to fill, but the page still accepts its initialisation.
    if (!v)
        return true;
    // get_errors returns a copy taken under the shell's lock, so the lines appended here never
    // reach the shell's own list.
    std::vector<std::string> errors = sheet.get_errors();
    if (const std::size_t unlisted = sheet.get_unlisted_errors(); unlisted != 0)
        errors.push_back(unlisted_line(unlisted));
    if (const std::string closing = sheet.get_closing_line(); !closing.empty())
        errors.push_back(closing);
    // The list is empty only when there are no listed errors, no unlisted count and no closing
    // line.
    if (errors.empty()) {
        tk_trace(2, "Display success-message");
        v->set_text(id_result, m_success_text);
        return true;
    }
    tk_trace(2, "Display errors");
    v->set_text(id_result, m_error_text);
    v->show(id_errors, true);
    v->set_text(id_errors, L"");
    // Each entry is a copy, so its line feeds can become blanks. Each entry then stays on one
    // line, and entries are separated by one empty line.
    for (std::string text : errors) {
        for (char& c : text)
            if (c == '\n')
                c = ' ';
        // a server text's tab would show as a wide gap, as in a box
        v->append_text(id_errors, wizard_shell::box_text(tk_to_unicode(text)) + L"\r\n\r\n");
    }
    // The box is made read-only only after all the text has been appended.
    v->set_read_only(id_errors, true);
    // the list is shown from its start and Enter finishes, as after its first focus
    on_eb_focus();
    return true;
}

void gui_finish_page::on_command(int id, control_event event)
{
    if (id == id_errors && event == control_event::focus)
        on_eb_focus();
}

void gui_finish_page::on_eb_focus()
{
    tk_trace(1, "gui_finish_page::on_eb_focus");
    // Once page_init has called this, later focus events return here, so the user's own selection
    // in the list is kept.
    if (!m_first_focus)
        return;
    m_first_focus = false;
    if (wizard_page_view* v = view())
        v->clear_selection(id_errors);
    if (wizard_services* s = wizard_services::current())
        s->focus_button(sheet_finish);
}
